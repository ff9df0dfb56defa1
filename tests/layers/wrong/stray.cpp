// Defines one global int, which starts at zero, and nothing else.
int stray;
