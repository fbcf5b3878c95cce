// Sanitizer builds only (CMake adds this file to each program when
// TOLMIRE_SANITIZE is on). Mesa loads its driver with dlopen and closes it
// again when the last GL context goes; the leak check at exit then finds the
// driver's own left-overs with call stacks into a library that is no longer
// mapped, which no suppression can name. Keeping every library loaded until
// the process ends lets those stacks name the driver, so tests/lsan.supp can
// suppress exactly the driver's libraries and every other leak is reported.
extern "C" int dlclose(void*)
{
    return 0;
}
