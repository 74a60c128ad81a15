/*
 * Keeps a per-user 32-byte key in a file and uses it to encipher and decipher short secrets with
 * AES-256-GCM. LoadSecretKey opens the key file without following links. When the file is missing
 * and creation is asked for, CreateKeyFile writes a fresh key under a temporary name and links it
 * into place, and the loop then opens and checks whichever file ended up under the real name.
 * ReadKey vets the open descriptor before reading it. EncipherSecret and DecipherSecret load the
 * key afresh on each call, bind the value's name as associated data, and wipe their copy of the
 * key when done.
 */
#include "runtime/network/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files/paths.h"

namespace pgh {

namespace {

// These are the key, nonce and tag sizes of AES-256-GCM; a stored value decodes to 12 + text + 16
// bytes, so 28 bytes is the smallest one accepted.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Closes the descriptor when the scope ends, so every return in LoadSecretKey releases it; -1
// means there is nothing to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Creates each prefix of path that ends before a slash, then path itself, with mode 0700; for
// "/a/b" it makes "/a" and then "/a/b". A slash at index 0 is skipped so an empty name is never
// made, and a folder that already exists is not an error.
bool MakeFolders(const std::string& path) {
    std::string sofar;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            sofar = path.substr(0, i);
            if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// The checks use fstat on the open descriptor, so they apply to the very file that is read, not to
// whatever the name points at later.
std::optional<std::string> ReadKey(int fd, std::string* error) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        SetError(error, "cannot inspect the key file");
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        SetError(error, "the key file is not a regular file");
        return std::nullopt;
    }
    if (st.st_uid != geteuid()) {
        SetError(error, "the key file belongs to another user");
        return std::nullopt;
    }
    if ((st.st_mode & 077) != 0) {
        SetError(error, "the key file is open to other users");
        return std::nullopt;
    }
    // The file must be exactly 32 bytes; a shorter or longer file is refused rather than truncated
    // or padded.
    if (st.st_size != static_cast<off_t>(kKeySize)) {
        SetError(error, "the key file has the wrong size");
        return std::nullopt;
    }
    std::string key(kKeySize, '\0');
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it loops; 0 (an early end of file) and -1 both
    // end in failure.
    while (got < kKeySize) {
        ssize_t n = read(fd, key.data() + got, kKeySize - got);
        if (n <= 0) {
            SetError(error, "cannot read the key file");
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return key;
}

// Writes a new key under a temporary name and links it into place, so that two processes
// making the key at once end up using the same one.
bool CreateKeyFile(const std::string& path, std::string* error) {
    const std::string home = PagehoardHome();
    if (!MakeFolders(home)) {
        SetError(error, "cannot create the configuration folder");
        return false;
    }
    unsigned char key[kKeySize];
    if (RAND_bytes(key, sizeof key) != 1) {
        SetError(error, "no random numbers for a key");
        return false;
    }
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0) {
        SetError(error, "cannot write the key file");
        return false;
    }
    // fsync makes the key durable before it becomes visible under the real name.
    bool ok = write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
    close(fd);
    OPENSSL_cleanse(key, sizeof key);
    // link fails with EEXIST when another process placed its key first. That is not a failure,
    // because the caller opens the name again and reads the key that won. The temporary name is
    // removed in every case.
    if (ok && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    unlink(temp.c_str());
    if (!ok) SetError(error, "cannot write the key file");
    return ok;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::string SecretKeyFile() {
    return PagehoardHome() + "/secret.key";
}

std::optional<std::string> LoadSecretKey(bool Create, std::string* Error) {
    const std::string path = SecretKeyFile();
    // There are two passes: the first may find no file and create it, and the second opens and
    // checks the result. If the second pass still finds nothing, the loop ends with "no key file".
    for (int attempt = 0; attempt < 2; ++attempt) {
        Fd f;
        f.fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (f.fd >= 0) return ReadKey(f.fd, Error);
        // O_NOFOLLOW makes open fail with ELOOP when the name is a symbolic link, and that is
        // reported like any other file that is not regular.
        if (errno == ELOOP) {
            SetError(Error, "the key file is not a regular file");
            return std::nullopt;
        }
        if (errno != ENOENT || !Create) {
            SetError(Error, "no key file");
            return std::nullopt;
        }
        if (!CreateKeyFile(path, Error)) return std::nullopt;
    }
    SetError(Error, "no key file");
    return std::nullopt;
}

bool IsEncipheredSecret(std::string_view Stored) {
    return Stored.substr(0, kSecretPrefix.size()) == kSecretPrefix;
}

std::optional<std::string> EncipherSecret(std::string_view Plain, std::string_view Context) {
    std::optional<std::string> key = LoadSecretKey(true);
    if (!key) return std::nullopt;
    // The layout is nonce, cipher text, tag. GCM gives as many cipher bytes as plain ones, so a
    // 5-byte secret takes 33 bytes here and 44 base64 characters after the prefix.
    std::string out(kNonceSize + Plain.size() + kTagSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    // Each call draws a fresh random nonce, so the same secret stored twice gives different
    // values. The first update, with a null output, feeds Context in as associated data, and the
    // tag covers it.
    bool ok = ctx && RAND_bytes(bytes, kNonceSize) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key->data()), bytes) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                                reinterpret_cast<const unsigned char*>(Context.data()),
                                static_cast<int>(Context.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), bytes + kNonceSize, &len,
                                reinterpret_cast<const unsigned char*>(Plain.data()),
                                static_cast<int>(Plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), bytes + kNonceSize + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                  bytes + kNonceSize + Plain.size()) == 1;
    OPENSSL_cleanse(key->data(), key->size());
    if (!ok) return std::nullopt;
    QByteArray b64 = QByteArray(out.data(), static_cast<qsizetype>(out.size())).toBase64();
    return std::string(kSecretPrefix) + b64.toStdString();
}

std::optional<std::string> DecipherSecret(std::string_view Stored, std::string_view Context) {
    // A value without the prefix passes through unchanged, so plain values stored before
    // enciphering keep working.
    if (!IsEncipheredSecret(Stored)) return std::string(Stored);
    Stored.remove_prefix(kSecretPrefix.size());
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(Stored.data(), static_cast<qsizetype>(Stored.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    // Anything that is not valid base64, or is shorter than nonce plus tag, is rejected before the
    // key is loaded.
    if (!decoded || decoded.decoded.size() < static_cast<qsizetype>(kNonceSize + kTagSize))
        return std::nullopt;
    // Create is false, so deciphering never makes a key; a newly made random key could not
    // decipher an existing value anyway.
    std::optional<std::string> key = LoadSecretKey(false);
    if (!key) return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const std::size_t text_size = decoded.decoded.size() - kNonceSize - kTagSize;
    std::string plain(text_size, '\0');
    unsigned char tag[kTagSize];
    std::memcpy(tag, in + kNonceSize + text_size, kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    // The tag is set before the final step, which fails when the tag, nonce, cipher text or
    // Context differ from what was enciphered; in that case the partly written plain text is wiped
    // below.
    bool ok = ctx &&
              EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key->data()), in) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                                reinterpret_cast<const unsigned char*>(Context.data()),
                                static_cast<int>(Context.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                                in + kNonceSize, static_cast<int>(text_size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len,
                                  &len) == 1;
    OPENSSL_cleanse(key->data(), key->size());
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace pgh
