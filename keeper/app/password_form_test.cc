/*
 * Checks the encoders against the device's own decoder and encoder for a set of sample passwords,
 * and checks that missing libraries leave the plain credential.
 */
#include "keeper/app/password_form.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "standins/cryptocore/crypto_core.h"

namespace keeper {
namespace {

// Covers an ordinary password, the empty string, non-ASCII UTF-8 with spaces, and characters that
// are special in query strings.
const char* const kPasswords[] = {"admin00", "", "pässwörd with spaces",
                                  "a&b=c+d%e"};

TEST(PasswordFormTest, Mode1IsWhatTheDeviceDecodes) {
  const CryptoLibraries libs = CryptoLibraries::BesideProgram();
  for (std::string pwd : kPasswords) {
    Mode1Form form = EncodeMode1(pwd, libs);
    EXPECT_TRUE(form.encoded) << pwd;
    EXPECT_NE(form.value, pwd) << "sent as typed";
    EXPECT_EQ(zelt::crypto::DecodeCredentialMode1(form.value), pwd) << form.value;
  }
}

TEST(PasswordFormTest, Mode2MatchesTheDevicesForm) {
  const std::string lib = CryptoLibraries::BesideProgram().digest;
  for (std::string pwd : kPasswords)
    EXPECT_EQ(EncodeMode2(pwd, lib), zelt::crypto::EncodeCredentialMode2(pwd))
        << pwd;
}

TEST(PasswordFormTest, WithoutTheLibrariesThePlainFormStays) {
  // Paths that cannot load make both encoders fall back, and mode 1 reports encoded as false.
  Mode1Form form = EncodeMode1("admin00", {"/nonexistent/libcipherlib.so",
                                           "/nonexistent/libdigestlib.so"});
  EXPECT_FALSE(form.encoded);
  EXPECT_EQ(form.value, "admin00");
  EXPECT_EQ(EncodeMode2("admin00", "/nonexistent/libdigestlib.so"), "admin00");
}

}  // namespace
}  // namespace keeper
