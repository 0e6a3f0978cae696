// The instrument update against the simulator.
