// A library with a thread-local block of its own, for a test program to load after its start.
thread_local long threadBlock[2];

extern "C" long* ThreadBlock() { return threadBlock; }
