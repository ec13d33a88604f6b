function mpc = fx
%FX  The network of fx33.raw, fx34.raw and fx35.raw converted by hand, as a
%   MATPOWER case: the loads of bus 102 at its voltage 0.995 (80 + 10*0.995 +
%   5*0.995^2 MW, 25 + 2*0.995 + 1.5*0.995^2 Mvar), its fixed and switched
%   shunts (12 + 15 Mvar), the magnetising susceptance of the three-winding
%   transformer at bus 101 (-0.003 p.u., -0.3 Mvar), the step-up transformer's
%   impedance from its 80 MVA base (0.002 + j0.10 times 100/80), and the
%   three-winding transformer as a star about bus 1001.
mpc.version = '2';
mpc.baseMVA = 100;
%	bus_i	type	Pd	Qd	Gs	Bs	area	Vm	Va	baseKV	zone	Vmax	Vmin
mpc.bus = [
	101	3	0	0	0	-0.3	1	1.02	0	230	1	1.1	0.9;
	102	1	94.900125	28.4750375	0	27	1	0.995	-3.1	230	1	1.1	0.9;
	201	2	0	0	0	0	1	1.01	2	13.8	1	1.1	0.9;
	301	1	30	10	0	0	1	1	-4	69	1	1.1	0.9;
	1001	1	0	0	0	0	1	1.01	-2.5	0	1	1.1	0.9;
];
%	bus	Pg	Qg	Qmax	Qmin	Vg	mBase	status	Pmax	Pmin
mpc.gen = [
	201	60	10	40	-20	1.01	75	1	70	5;
	101	40	0	999	-999	1.02	100	1	9999	-9999;
];
%	fbus	tbus	r	x	b	rateA	rateB	rateC	ratio	angle	status	angmin	angmax
mpc.branch = [
	101	102	0.005	0.04	0.08	250	275	300	0	0	1	-360	360;
	101	102	0.005	0.04	0.08	250	275	300	0	0	0	-360	360;
	201	101	0.0025	0.125	0	80	90	100	1.025	0	1	-360	360;
	101	1001	0.00025	0.025	0	200	200	200	1	0	1	-360	360;
	102	1001	0.00075	0.035	0	200	200	200	1	0	1	-360	360;
	301	1001	0.00125	0.045	0	50	50	50	1	0	1	-360	360;
];
mpc.bus_name = {
	'NORTH 230';
	'SOUTH 230';
	'GEN 13.8';
	'EAST 69';
	'star of T3W';
};
