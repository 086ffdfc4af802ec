#pragma once

#include <string>

namespace bultera::postal_sim {

struct CertificateFiles {
    std::string cert_path;  // DIR/cert.pem
    std::string key_path;   // DIR/key.pem, mode 0600
    bool created = false;   // made by this call
};

// Makes sure `dir` holds cert.pem and key.pem. When either is missing, a new
// self-signed certificate is made: an RSA 2048 key, CN=localhost, subject
// alternative names DNS:localhost and IP:127.0.0.1, valid from a day ago for
// 825 days. The folder is created (mode 0700) when it does not exist. Throws
// std::runtime_error when the files cannot be made.
CertificateFiles EnsureCertificate(const std::string& dir);

}  // namespace bultera::postal_sim
