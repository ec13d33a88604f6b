// The file that windflow_flow_floor_prepare writes and windflow_flow_floor
// reads: the KLU work of one run of windflow-flow and the bytes it writes,
// each number of its CSV files to be formatted again.
//
//   int32  k                           the run's factorisations
//   int32  n, int32 nonzeros           the Jacobian's order and entries
//   int32  column_start[n + 1], row[nonzeros]  (each array of the file
//          starts at a multiple of its element's size, zeros before it)
//   double first[nonzeros]             the Jacobian the run factorises first
//   double at_solution[nonzeros]       and at its solution
//   double rhs[n]
//   int32  files, then for each: name, template (the file's bytes with
//          kNumberMark for each number), int32 count, then count numbers
//          (int8 kind: 0 a double of 12 significant digits, 1 an integer;
//          then a double or an int64)
//   text   what the run prints on its standard output
// A name or text: int32 length, then its bytes.
#pragma once

namespace windflow_floor {

constexpr char kNumberMark = '\x01';
constexpr int kFileVersion = 1;

}  // namespace windflow_floor
