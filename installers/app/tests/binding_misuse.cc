// Misuses of binding() that must not compile; the build compiles this file once
// per case and expects the compiler to name the refusal.
#include "binding.h"

#include <memory>

namespace velmora {

#if MISUSE == 1
// Not a function.
rawBinding notAFunction() { return binding(42); }
#elif MISUSE == 2
// A generic lambda has no fixed parameter types.
rawBinding genericLambda() { return binding([](auto x) { return x; }); }
#elif MISUSE == 3
// A result that has no JSON encoding.
struct opaque {};
rawBinding unencodable() { return binding([] { return opaque{}; }); }
#elif MISUSE == 4
// A parameter the page cannot send.
rawBinding numberParameter() { return binding([](int) {}); }
#endif

}  // namespace velmora
