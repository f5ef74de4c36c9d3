// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Throw-away certificates for the update tests, made with OpenSSL in a temporary folder that goes with the
// object: a trusted CA and leaves signed by it, plus a CA that nobody trusts.

#include <filesystem>
#include <string>

namespace morl3test
{

struct KeyPair
{
    std::string certPath, keyPath;
};

class TestPki
{
public:
    TestPki();
    ~TestPki();
    TestPki (const TestPki&) = delete;
    TestPki& operator= (const TestPki&) = delete;

    const std::string& caBundle() const { return mCaBundle; } // the trusted CA only
    const std::string& otherCaBundle() const { return mOtherCaBundle; }
    const KeyPair& good() const { return mGood; } // 127.0.0.1 and localhost, valid now
    const KeyPair& wrongHost() const { return mWrongHost; } // 127.0.0.2 and a name under .example
    const KeyPair& expired() const { return mExpired; } // 127.0.0.1, ended yesterday
    const KeyPair& untrusted() const { return mUntrusted; } // 127.0.0.1, signed by the other CA
    const std::filesystem::path& folder() const { return mFolder; }

private:
    std::filesystem::path mFolder;
    std::string mCaBundle, mOtherCaBundle;
    KeyPair mGood, mWrongHost, mExpired, mUntrusted;
};

/** The test program's certificates, made on first use and removed at its end. */
TestPki& pki();

} // namespace morl3test
