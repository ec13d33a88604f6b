function mpc = feeder_kva_literal
%FEEDER_KVA_LITERAL  feeder_kva.m with its conversions done by hand (Python): a radial feeder of five buses at 12.66 kV, written for the windflow
%   tests the way the published distribution feeders are: loads in kW and
%   kvar, branches in ohms, converted by code after the data.  A tie switch
%   (4-5) is open.

%% MATPOWER Case Format : Version 2
mpc.version = '2';

%%-----  Power Flow Data  -----%%
%% system MVA base
mpc.baseMVA = 10;

%% bus data
%	bus_i	type	Pd	Qd	Gs	Bs	area	Vm	Va	baseKV	zone	Vmax	Vmin
mpc.bus = [
	1	3	0	0	0	0	1	1	0	12.66	1	1	1;
	2	1	0.085	0.052678268764263694	0	0	1	1	0	12.66	1	1.1	0.9;
	3	1	0.0765	0.04741044188783732	0	0	1	1	0	12.66	1	1.1	0.9;
	4	1	0.102	0.06321392251711642	0	0	1	1	0	12.66	1	1.1	0.9;
	5	1	0.051	0.03160696125855821	0	0	1	1	0	12.66	1	1.1	0.9;
];

%% generator data
%	bus	Pg	Qg	Qmax	Qmin	Vg	mBase	status	Pmax	Pmin	Pc1	Pc2	Qc1min	Qc1max	Qc2min	Qc2max	ramp_agc	ramp_10	ramp_30	ramp_q	apf
mpc.gen = [
	1	0	0	10	-10	1	100	1	10	0	0	0	0	0	0	0	0	0	0	0	0;
];

%% branch data
%	fbus	tbus	r	x	b	rateA	rateB	rateC	ratio	angle	status	angmin	angmax
mpc.branch = [
	1	2	0.005752591161723931	0.002932448856844086	0	0	0	0	0	0	1	-360	360;
	2	3	0.03075951673242839	0.0156667639990117	0	0	0	0	0	0	1	-360	360;
	3	4	0.022835665566062455	0.011629967381185907	0	0	0	0	0	0	1	-360	360;
	2	5	0.023777792751984703	0.012110389853477383	0	0	0	0	0	0	1	-360	360;
	4	5	0.12478505773804621	0.12478505773804621	0	0	0	0	0	0	0	-360	360;
];

%%-----  OPF Data  -----%%
%% generator cost data
%	1	startup	shutdown	n	x1	y1	...	xn	yn
%	2	startup	shutdown	n	c(n-1)	...	c0
mpc.gencost = [
	2	0	0	3	0	20	0;
];
