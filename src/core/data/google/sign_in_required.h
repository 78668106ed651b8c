#pragma once

#include "data/http/failure.h"

namespace veyra {

// Only a new browser sign-in can help: the stored consent is gone or unusable.
class SignInRequired : public Failure {
public:
    using Failure::Failure;
};

} // namespace veyra
