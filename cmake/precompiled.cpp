// The one source of kd_precompiled: the target exists to build the shared precompiled header.
