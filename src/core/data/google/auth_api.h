#pragma once

#include "data/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace veyra {

class Auth;

// What the controller needs of the Google sign-in, so tests can play its outcomes.
class AuthApi {
public:
    virtual ~AuthApi() = default;
    virtual QCoro::Task<bool> hasClient() = 0;
    virtual QCoro::Task<bool> hasToken() = 0;
    // Raises FormatError (with a readable message) for a file that is not a client file.
    virtual QCoro::Task<> importClientJson(QString text) = 0;
    // Both give the authenticated client; SignInRequired when only a new sign-in helps.
    virtual QCoro::Task<std::shared_ptr<HttpClient>> signIn() = 0;
    virtual QCoro::Task<std::shared_ptr<HttpClient>> restore() = 0;
    virtual QCoro::Task<> signOut() = 0; // forgets the token
    virtual QCoro::Task<> reset() = 0;   // forgets token and client file
};

// The real sign-in behind that face.
std::shared_ptr<AuthApi> authApi(std::shared_ptr<Auth> auth);

} // namespace veyra
