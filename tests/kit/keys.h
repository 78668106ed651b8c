#pragma once

#include <QString>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace veyra::test {

// A fresh P-256 key in the PKCS#8 PEM form of an App Store Connect ".p8" file.
inline QString newP8() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    const QString pem = QString::fromLatin1(data, size);
    BIO_free(out);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace veyra::test
