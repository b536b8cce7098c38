// Options compiled into every program of the AddressSanitizer build; ASAN_OPTIONS from the
// environment adds to them and overrides them.
//
// intercept_tls_get_addr=0: with it on, the sanitizer records each block of thread-local storage a
// dlopen()ed library (the GL driver) is given, and guesses the block's bounds. One of its guesses is
// meant for an old C library: a block that starts 16 bytes into a page is taken to have a header in
// front of it holding its bounds. Today's C library allocates the block from the heap, so those 16
// bytes are the heap chunk's own header, and the leak check at exit takes the chunk's allocation id
// for an address, scans from it and dies ("Tracer caught signal 11"), whenever the heap happens to
// put such a block there. With it off the blocks are still scanned: the dynamic linker allocates
// them, and its allocations count as reachable.

extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
