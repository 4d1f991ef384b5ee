/*
 * Builds small mail messages as strings, loads them with Email::LoadMime and checks which text
 * body and attachments come out when the mail is clear-signed, opaque-signed or encrypted. The
 * opaque case needs a real CMS blob, so SignedData signs the inner entity at run time and Base64
 * folds the result into body lines; the other messages carry short literal payloads. Email objects
 * are local to a test or a loop pass, so no state carries over.
 */
#include <string>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/mime/email.h"

namespace {

using platform::mime::Email;

// An opaque signed-data blob (DER) over `content`, signed by a throw-away
// P-256 key with a self-signed certificate.
std::string SignedData(const std::string& content) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Both offsets are seconds from now: the certificate is valid at once and for one hour.
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  // The name belongs to the certificate and is edited in place, so it is not freed here. Copying
  // it into the issuer makes the certificate self-signed.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // Signing comes after all the fields are set, because the signature covers them.
  X509_sign(cert, key, EVP_sha256());
  // This BIO reads the string's own memory without copying it, so content must outlive it.
  BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  // Without CMS_DETACHED the content is embedded in the blob, and CMS_BINARY keeps its bytes from
  // being translated as text.
  CMS_ContentInfo* cms = CMS_sign(cert, key, nullptr, in, CMS_BINARY);
  BIO* out = BIO_new(BIO_s_mem());
  i2d_CMS_bio(out, cms);
  char* bytes = nullptr;
  // The pointer leads into memory that out owns, so the bytes are copied to der before out is
  // freed.
  const long length = BIO_get_mem_data(out, &bytes);
  std::string der(bytes, static_cast<size_t>(length));
  BIO_free(out);
  BIO_free(in);
  CMS_ContentInfo_free(cms);
  X509_free(cert);
  EVP_PKEY_free(key);
  return der;
}

std::string Base64(const std::string& bytes) {
  // Every 3 bytes, rounded up, become 4 characters, and EVP_EncodeBlock adds a NUL: 4 bytes need 4
  // * 2 + 1 = 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  // The returned length leaves out the NUL, so this cuts it off.
  out.resize(static_cast<size_t>(length));
  std::string folded;
  // 100 characters become one line of 76 and one of 24, each ended by CRLF; empty input gives an
  // empty string.
  for (size_t i = 0; i < out.size(); i += 76) folded += out.substr(i, 76) + "\r\n";
  return folded;
}

TEST(Smime, MultipartSignedYieldsItsSignedContent) {
  Email email;
  ASSERT_TRUE(email.LoadMime(
      "Subject: signed\r\n"
      "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=s\r\n"
      "\r\n--s\r\n"
      "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
      "--m\r\nContent-Type: text/plain\r\n\r\nthe signed text\r\n"
      "--m\r\nContent-Type: application/pdf; name=a.pdf\r\n\r\n%PDF\r\n--m--\r\n"
      "--s\r\nContent-Type: application/pkcs7-signature; name=smime.p7s\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nAAAA\r\n--s--\r\n"));
  std::string text;
  ASSERT_TRUE(email.GetPlainTextBody(text));
  EXPECT_EQ("the signed text", text);
  // The outer multipart has two parts and the inner one two more. A count of one shows that the
  // PDF is kept and the signature part is not listed.
  ASSERT_EQ(1u, email.Attachments().size());
  EXPECT_EQ("a.pdf", email.Attachments()[0].filename);
}

TEST(Smime, OpaqueSignedDataYieldsTheInnerEntity) {
  const std::string inner =
      "Content-Type: multipart/mixed; boundary=in\r\n\r\n"
      "--in\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nopaque caf\xC3\xA9\r\n"
      "--in\r\nContent-Type: image/gif; name=dot.gif\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "R0lGODlhAQABAAAAACw=\r\n--in--\r\n";
  Email email;
  ASSERT_TRUE(email.LoadMime(
      "Subject: opaque\r\n"
      "Content-Type: application/pkcs7-mime; smime-type=signed-data; name=smime.p7m\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" + Base64(SignedData(inner))));
  // The inner entity has no Subject, so this one must come from the outer headers.
  EXPECT_EQ("opaque", email.Subject());
  std::string text;
  ASSERT_TRUE(email.GetPlainTextBody(text));
  // The CRLF before a boundary belongs to the delimiter, so the expected text has no line end.
  EXPECT_EQ("opaque caf\xC3\xA9", text);
  ASSERT_EQ(1u, email.Attachments().size());
  EXPECT_EQ("dot.gif", email.Attachments()[0].filename);
}

TEST(Smime, EncryptedMessageKeepsItsBlobAsAnAttachment) {
  // The second type has neither a smime-type nor a name parameter, yet the same file name is
  // expected for it.
  for (const char* type : {"application/pkcs7-mime; smime-type=enveloped-data; name=smime.p7m",
                           "application/x-pkcs7-mime"}) {
    Email email;
    ASSERT_TRUE(email.LoadMime(std::string("Subject: secret\r\nContent-Type: ") + type +
                               "\r\nContent-Transfer-Encoding: base64\r\n\r\nMIAGCSqGSIb3DQEHA6CAMIAC\r\n"));
    std::string text;
    EXPECT_FALSE(email.GetPlainTextBody(text));
    ASSERT_EQ(1u, email.Attachments().size()) << type;
    EXPECT_EQ("smime.p7m", email.Attachments()[0].filename);
  }
}

// Only S/MIME signatures go: named by the protocol parameter or, without
// one, by the type of the second part. Any other signature (PGP) stays, its
// signature part an attachment.
TEST(Smime, OnlySmimeSignaturesAreRemoved) {
  struct Case {
    const char* contentType;
    const char* signatureType;
    size_t attachments;
  };
  const Case cases[] = {
      {"multipart/signed; protocol=\"application/pkcs7-signature\"", "application/pkcs7-signature", 0},
      {"multipart/signed; protocol=\"application/x-pkcs7-signature\"", "application/x-pkcs7-signature", 0},
      {"multipart/signed; protocol=\"APPLICATION/PKCS7-SIGNATURE\"", "application/pkcs7-signature", 0},
      {"multipart/signed", "application/pkcs7-signature", 0},
      {"multipart/signed; protocol=\"application/pgp-signature\"", "application/pgp-signature", 1},
      {"multipart/signed", "application/pgp-signature", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType);
    Email email;
    ASSERT_TRUE(email.LoadMime(std::string("Subject: signed\r\nContent-Type: ") + c.contentType +
                               "; boundary=s\r\n\r\n--s\r\nContent-Type: text/plain\r\n\r\nthe text\r\n"
                               "--s\r\nContent-Type: " + c.signatureType + "; name=sig\r\n\r\nSIG\r\n--s--\r\n"));
    std::string text;
    ASSERT_TRUE(email.GetPlainTextBody(text));
    EXPECT_EQ("the text", text);
    ASSERT_EQ(c.attachments, email.Attachments().size());
    // The kept signature part has no transfer encoding, so its bytes must come back unchanged, and
    // its type without the name parameter.
    if (c.attachments) {
      platform::mime::ByteData data;
      ASSERT_TRUE(email.GetAttachmentData(0, data));
      EXPECT_EQ("SIG", std::string(data.begin(), data.end()));
      EXPECT_EQ(c.signatureType, email.Attachments()[0].contentType);
    }
  }
}

}  // namespace
