// Settings of the sanitizers for the checking build; the environment
// (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS) still overrides them.
//
// Leaks are looked for. A report that is no leak of ours (memory a
// library's globals keep until the process ends) goes into lsan.supp beside
// this file, named by the library function that allocates it, so that a
// leak of ours is never hidden; the tests need none today.

extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

const char* __lsan_default_options()
{
    return "suppressions=" CORVASTA_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

}
