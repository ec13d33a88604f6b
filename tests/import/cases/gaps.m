function mpc = gaps
%GAPS  Five buses in service numbered with gaps, an isolated bus, a tap, an
%   out-of-service branch, two generators at one bus, a generator at a PQ bus
%   and an out-of-service generator that leaves its PV bus a PQ bus.
mpc.version = '2';
mpc.baseMVA = 100;
%	bus_i	type	Pd	Qd	Gs	Bs	area	Vm	Va	baseKV	zone	Vmax	Vmin
mpc.bus = [
	400	3	0	0	0	0	1	1.02	0	230	1	1.1	0.9;
	5	1	20	10	0	5	1	1	-2	230	1	1.1	0.9;
	20	2	30	5	0	0	1	1	0	230	1	1.1	0.9;
	1	1	0	0	0	0	1	1	0	230	1	1.1	0.9;
	7	2	10	0	0	0	1	1	0	230	1	1.1	0.9;
	9	4	0	0	0	0	1	1	0	230	1	1.1	0.9;
];
%	bus	Pg	Qg	Qmax	Qmin	Vg	mBase	status	Pmax	Pmin
mpc.gen = [
	400	0	0	100	-100	1.02	100	1	200	0;
	20	25	0	50	-50	1.01	100	1	100	0;
	20	15	3	50	-50	1.01	100	1	100	0;
	7	40	0	50	-50	1.03	100	0	100	0;
	5	8	2	10	-10	1.0	100	1	20	0;
];
%	fbus	tbus	r	x	b	rateA	rateB	rateC	ratio	angle	status	angmin	angmax
mpc.branch = [
	400	5	0.01	0.05	0.04	0	0	0	0	0	1	-360	360;
	5	20	0.02	0.08	0.02	0	0	0	0	0	1	-360	360;
	20	1	0	0.1	0	0	0	0	1.05	0	1	-360	360;
	1	400	0.01	0.04	0	0	0	0	0	0	1	-360	360;
	5	7	0.02	0.06	0	0	0	0	0	0	1	-360	360;
	1	5	0.03	0.09	0	0	0	0	0	0	0	-360	360;
	7	400	0.01	0.05	0	0	0	0	1	0	1	-360	360;
];
