// A well-formed library that is not a module: it has no start entry.
extern "C" __attribute__((visibility("default"))) int lumo_something_else()
{
    return 7;
}
