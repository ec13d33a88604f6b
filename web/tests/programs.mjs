// What the browser tests compare the page with: the programs run on the
// same inputs, their CSV files read on their own, and the comparison of
// figures.  WINDFLOW_PAGE names the page (default
// build-web/web/windflow.html), WINDFLOW_BUILD the native build with the
// programs (default build).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const page = path.resolve(process.env.WINDFLOW_PAGE || path.join(source, 'build-web/web/windflow.html'));
const build = path.resolve(process.env.WINDFLOW_BUILD || path.join(source, 'build'));

// A browser: the program of the setting `variable`, else `name` on the PATH.
export function findBrowser(variable, name) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
}

// The program's CSV rows, read here on their own (RFC 4180: a quoted field
// may hold commas and doubled quotes), not by the page's reader.
export function parseCsv(text) {
  const field = /"((?:[^"]|"")*)"|([^,\n]*)/y;
  return text.split('\n').filter((line) => line !== '').map((line) => {
    const fields = [];
    field.lastIndex = 0;
    for (;;) {
      const m = field.exec(line);
      fields.push(m[1] !== undefined ? m[1].replace(/""/g, '"') : m[2]);
      if (field.lastIndex >= line.length || line[field.lastIndex] !== ',') break;
      field.lastIndex += 1;
    }
    return fields;
  });
}

// A program in a fresh folder holding `files` (name: text), with `args` and
// --out out: the files it wrote there (`wanted`, each as its text), or its
// message and status.
export function runProgram(program, files, args, wanted) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'windflow-page-'));
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  const run = spawnSync(path.join(build, program), [...args, '--out', 'out'], { cwd: dir, encoding: 'utf8' });
  const result = { status: run.status, stderr: run.stderr.trim() };
  if (run.status === 0) for (const name of wanted) result[name] = fs.readFileSync(path.join(dir, 'out', name), 'utf8');
  fs.rmSync(dir, { recursive: true, force: true });
  return result;
}

// windflow-flow's four files, read into rows.
export function windflowFlow(files, args) {
  const result = runProgram('windflow-flow', files, args, ['buses.csv', 'farms.csv', 'summary.csv']);
  for (const name of ['buses.csv', 'farms.csv', 'summary.csv']) if (result[name] !== undefined) result[name] = parseCsv(result[name]);
  return result;
}

export const example = (name) => ({
  'windsystem.txt': fs.readFileSync(path.join(source, 'examples', name, 'windsystem.txt'), 'utf8'),
  'windfarm.txt': fs.readFileSync(path.join(source, 'examples', name, 'windfarm.txt'), 'utf8'),
});

// The farm file with its bus and N replaced, as the page's query string asks.
export function farmWith(text, { bus, N }) {
  const lines = text.split('\n');
  if (N !== undefined) lines[0] = lines[0].replace(/\S+$/, String(N));
  if (bus !== undefined) lines[1] = lines[1].replace(/\S+$/, String(bus));
  return lines.join('\n');
}

// A figure of the page against the program's text of it: to 1e-9,
// relative to its size beyond 1 (the browser's C library may round a
// function's last bit otherwise); a text field exactly, no value (null)
// an empty field.
function close(a, b, what) {
  if (a === null) {
    assert.equal(b, '', `${what}: the page has no value`);  // an empty field of the file
  } else if (typeof a === 'number' || (NUMBER.test(a) && NUMBER.test(b))) {
    const [x, expected] = [Number(a), Number(b)];
    assert.ok(Math.abs(x - expected) <= 1e-9 * Math.max(1, Math.abs(expected)), `${what}: page ${a}, program ${b}`);
  } else {
    assert.equal(a, b, what);
  }
}
const NUMBER = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/;

// Every figure of the page's JSON equals the program's file's, every text
// field exactly; the columns are the file's own.  The solve's time is the
// one figure of its own.
export function sameFigures(json, program, where) {
  for (const file of ['buses', 'farms']) {
    const [header, ...rows] = program[`${file}.csv`];
    assert.equal(json[file].length, rows.length, `${where} ${file}: rows`);
    rows.forEach((row, k) => {
      assert.deepEqual(Object.keys(json[file][k]), header, `${where} ${file}.csv columns`);
      header.forEach((column, c) => close(json[file][k][column], row[c], `${where} ${file}[${k}].${column}`));
    });
  }
  const [, ...quantities] = program['summary.csv'];
  assert.deepEqual(Object.keys(json.summary), quantities.map((q) => q[0]), `${where} summary.csv quantities`);
  for (const [quantity, v] of quantities) if (quantity !== 'solve_ms') close(json.summary[quantity], v, `${where} summary.${quantity}`);
}

// A CSV file the page offers for download against the program's own.
export function sameFile(pageText, programText, where) {
  const [a, b] = [parseCsv(pageText), parseCsv(programText)];
  assert.equal(a.length, b.length, `${where}: rows`);
  b.forEach((row, k) => {
    assert.equal(a[k].length, row.length, `${where} row ${k}`);
    row.forEach((field, c) => close(a[k][c], field, `${where} row ${k} field ${c}`));
  });
}

