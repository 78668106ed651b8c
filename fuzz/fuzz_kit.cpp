#include <cstdlib>

// Every target: local times are read in UTC, so a run does not depend on the machine's zone.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    return 0;
}
