// A library of the consuming project's own, named as one of Rowvane's
// folders is.
int ConsumerPlatformVersion() { return 1; }
