/*
 * Runs the access key store against the real Windows Credential Manager, under a throwaway entry
 * name. The direct calls cover the whole life of an entry: absent, written, overwritten, removed.
 * The callback versions must give the same answers, and a refused write must leave the earlier key
 * in place.
 */
#include "platform/windows/credential_manager_store.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/windows/win32.h"

namespace velarto::windows {
namespace {

// An entry of its own per test, removed afterwards, never the real one.
class CredentialManagerStoreTest : public ::testing::Test {
 protected:
  // The process id and a random number keep test runs at the same time from touching each other's
  // entry.
  static std::wstring scratch_target() {
    std::random_device random;
    return L"com.velarto.hub.tests/" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(random());
  }
  // Runs even when a failed ASSERT left the test early, so no entry stays behind. The result is
  // dropped because a missing entry is fine here.
  ~CredentialManagerStoreTest() override { (void)store.remove_now(); }

  CredentialManagerStore store{scratch_target()};
};

TEST_F(CredentialManagerStoreTest, WritesReadsOverwritesAndDeletes) {
  // A missing entry is a successful read without a value, which callers can tell apart from a
  // failed read.
  auto empty = store.read_now();
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, std::nullopt);

  // Each key overwrites the one before. The last is the shortest, so leftovers of a longer key
  // would show.
  const std::string keys[] = {"vk_primeira", "segunda chave com espaços, acentos (ção) e \"aspas\" 100%", "x"};
  for (const std::string& key : keys) {
    ASSERT_TRUE(store.write_now(key));
    auto read = store.read_now();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, key);
  }

  ASSERT_TRUE(store.remove_now());
  auto after = store.read_now();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, std::nullopt);
  // Removing what is not there is not a failure: the entry is gone either way.
  EXPECT_TRUE(store.remove_now());
}

TEST_F(CredentialManagerStoreTest, TheCallbackOperationsAnswerTheSame) {
  std::optional<Result<void>> written;
  store.write("vk_callback", [&](Result<void> result) { written = result; });
  // Holds only if the callback ran before write returned and also reported success; no message
  // loop runs here to deliver it later.
  ASSERT_TRUE(written && *written);
  std::optional<Result<std::optional<std::string>>> read;
  store.read([&](Result<std::optional<std::string>> result) { read = result; });
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, "vk_callback");
  std::optional<Result<void>> removed;
  store.remove([&](Result<void> result) { removed = result; });
  ASSERT_TRUE(removed && *removed);
  EXPECT_EQ(*store.read_now(), std::nullopt);
}

TEST_F(CredentialManagerStoreTest, AKeyTooLongForTheStoreIsRefusedAndTheOldOneKept) {
  ASSERT_TRUE(store.write_now("vk_antiga"));
  auto refused = store.write_now(std::string(2000, 'k'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "A chave de acesso é longa demais para o Gerenciador de Credenciais do Windows.");
  // The refusal comes without damage: the earlier key is still readable.
  EXPECT_EQ(*store.read_now(), "vk_antiga");
}

TEST(CredentialTargetTest, TheEntryIsNamedAfterTheApplication) {
  // Keys are looked up by this name, so changing it would leave keys stored earlier out of reach.
  EXPECT_EQ(std::wstring(kAccessKeyTarget), L"com.velarto.hub/access-key");
}

}  // namespace
}  // namespace velarto::windows
