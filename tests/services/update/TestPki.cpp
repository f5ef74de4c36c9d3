// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestPki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace morl3test
{
namespace
{

// Deleters let unique_ptr free OpenSSL keys and certificates on every way out of a function,
// including the exceptions thrown by require.
struct KeyDeleter
{
    void operator() (EVP_PKEY* k) const { EVP_PKEY_free (k); }
};
struct CertDeleter
{
    void operator() (X509* c) const { X509_free (c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Turns a failed OpenSSL step into an exception naming that step, so the TestPki constructor stops
// at the first failure while the keys and certificates already made are freed as it unwinds.
void require (bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error (std::string ("test certificates: ") + what);
}

// Each call makes a fresh P-256 elliptic-curve key, so no two certificates share a key.
Key makeKey()
{
    Key key (EVP_EC_gen ("P-256"));
    require (key != nullptr, "key generation");
    return key;
}

void addExtension (X509* cert, X509* issuer, int nid, const char* value)
{
    // The context names issuer and subject because values such as "hash" and "keyid" read key
    // identifiers from them.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb (&ctx);
    X509V3_set_ctx (&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid (nullptr, &ctx, nid, value);
    require (ext != nullptr, "extension");
    require (X509_add_ext (cert, ext, -1) == 1, "adding an extension");
    X509_EXTENSION_free (ext);
}

// issuer == nullptr makes a self-signed CA.
Cert makeCert (EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
    long fromSeconds, long untilSeconds, const char* subjectAltName)
{
    Cert cert (X509_new());
    require (cert != nullptr, "certificate");
    // The value 2 means X.509 version 3, which the extensions added below need.
    X509_set_version (cert.get(), 2);
    ASN1_INTEGER_set (X509_get_serialNumber (cert.get()), serial);
    // Validity is an offset from now in seconds: -kDay to 30 * kDay makes a certificate valid from
    // yesterday to thirty days ahead, and the expired leaf's -3 * kDay to -kDay ended yesterday.
    X509_gmtime_adj (X509_getm_notBefore (cert.get()), fromSeconds);
    X509_gmtime_adj (X509_getm_notAfter (cert.get()), untilSeconds);
    X509_set_pubkey (cert.get(), key);
    X509_NAME_add_entry_by_txt (X509_get_subject_name (cert.get()), "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*> (commonName), -1, -1, 0);
    // With no issuer, the certificate is its own signer, so its issuer name equals its subject
    // name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name (cert.get(), X509_get_subject_name (signer));

    // A CA gets CA:TRUE, certificate-signing usage and a subject key identifier. A leaf gets
    // CA:FALSE, server use, the names a client matches and an authority key identifier taken from
    // its signer.
    if (issuer == nullptr)
    {
        addExtension (cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension (cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension (cert.get(), signer, NID_subject_key_identifier, "hash");
    }
    else
    {
        addExtension (cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension (cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension (cert.get(), signer, NID_subject_alt_name, subjectAltName);
        addExtension (cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signs with the issuer's key, or with the certificate's own key when issuerKey is null.
    require (X509_sign (cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void writeCert (const std::filesystem::path& path, X509* cert)
{
    FILE* f = std::fopen (path.c_str(), "w");
    require (f != nullptr, "opening a certificate file");
    const bool ok = PEM_write_X509 (f, cert) == 1;
    // The file is closed before the result is checked, so a failed write still closes it.
    std::fclose (f);
    require (ok, "writing a certificate");
}

void writeKey (const std::filesystem::path& path, EVP_PKEY* key)
{
    FILE* f = std::fopen (path.c_str(), "w");
    require (f != nullptr, "opening a key file");
    const bool ok = PEM_write_PrivateKey (f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose (f);
    require (ok, "writing a key");
}

// One day in seconds (86400), the unit of all validity offsets below.
constexpr long kDay = 24 * 60 * 60;

} // namespace

TestPki::TestPki()
{
    // mkdtemp fills in the trailing XXXXXX in place, so the pattern is copied into a writable
    // NUL-terminated buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "morl3-update-pki-XXXXXX").string();
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back ('\0');
    require (::mkdtemp (buffer.data()) != nullptr, "temporary folder");
    mFolder = buffer.data();

    const auto caKey = makeKey();
    // The CAs take serials 1 and 2 and the leaves 10 upward, so no two certificates share a
    // serial.
    const auto ca = makeCert (caKey.get(), "MO-RL3 test CA", nullptr, nullptr, 1, -kDay, 30 * kDay, nullptr);
    const auto otherKey = makeKey();
    const auto other
        = makeCert (otherKey.get(), "Unknown test CA", nullptr, nullptr, 2, -kDay, 30 * kDay, nullptr);

    mCaBundle = (mFolder / "ca.pem").string();
    mOtherCaBundle = (mFolder / "other-ca.pem").string();
    writeCert (mCaBundle, ca.get());
    writeCert (mOtherCaBundle, other.get());

    struct Leaf
    {
        // A reference, so each row fills its own member: mGood, mWrongHost, mExpired or
        // mUntrusted.
        KeyPair& out;
        const char* name;
        X509* issuer;
        EVP_PKEY* issuerKey;
        long from, until;
        const char* san;
    };
    const Leaf leaves[] {
        { mGood, "good", ca.get(), caKey.get(), -kDay, 30 * kDay, "IP:127.0.0.1,DNS:localhost" },
        { mWrongHost, "wrong-host", ca.get(), caKey.get(), -kDay, 30 * kDay,
            "IP:127.0.0.2,DNS:updates.elsewhere.example" },
        { mExpired, "expired", ca.get(), caKey.get(), -3 * kDay, -kDay, "IP:127.0.0.1,DNS:localhost" },
        { mUntrusted, "untrusted", other.get(), otherKey.get(), -kDay, 30 * kDay,
            "IP:127.0.0.1,DNS:localhost" },
    };
    long serial = 10;
    for (const auto& leaf : leaves)
    {
        // Leaf keys and certificates are freed at the end of each pass; only their files remain,
        // e.g. good.pem and good.key.
        const auto key = makeKey();
        const auto cert = makeCert (
            key.get(), leaf.name, leaf.issuer, leaf.issuerKey, serial++, leaf.from, leaf.until, leaf.san);
        leaf.out.certPath = (mFolder / (std::string (leaf.name) + ".pem")).string();
        leaf.out.keyPath = (mFolder / (std::string (leaf.name) + ".key")).string();
        writeCert (leaf.out.certPath, cert.get());
        writeKey (leaf.out.keyPath, key.get());
    }
}

TestPki::~TestPki()
{
    // Removal errors are ignored so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all (mFolder, ignored);
}

TestPki& pki()
{
    // Made on the first call and destroyed at program exit, which removes the folder.
    static TestPki instance;
    return instance;
}

} // namespace morl3test
