# Sanitizer settings shared by the ASan/UBSan test run (test.sh) and the fuzz runs (fuzz.sh).
# Sourced, not run. Any report ends the program with an error, leaks included.
#
# intercept_tls_get_addr=0: the leak checker of GCC 12 and LLVM 14 can mistake a block of
# glibc's dynamic thread-local storage for an old glibc's layout and crash in its tracer after
# a passing test; static thread-local storage is still scanned.
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
