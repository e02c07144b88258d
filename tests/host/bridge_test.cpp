/*
 * Tests the dispatcher's contract with the page: a message that carries an id gets one answer,
 * whatever the handler does, and a message without one gets none. Small handlers stand in for real
 * commands and raise a shared counter once their arguments have passed, so a test can tell a
 * refusal from a run. Answers go through a sink that parses them back into JSON, which makes
 * malformed output fail as well. The last test checks the message builders directly with awkward
 * text.
 */
#include "core/bridge.h"

#include <gtest/gtest.h>

using namespace velarto;

namespace {

// Collects what the bridge sends back to the page.
struct Page {
  std::vector<Json> messages;
  // The sink holds this Page's address, so the Page has to stay in place for as long as answers
  // may arrive. Parsing throws on text that is not valid JSON.
  PageSink sink() {
    return [this](const std::string& text) { messages.push_back(Json::parse(text)); };
  }
};

// The handlers keep the pointer, so the counter must outlive the dispatcher.
Dispatcher make_dispatcher(int* runs) {
  Dispatcher d;
  d.add("vercel_env_add", [runs](Args& args, ReplyPtr reply) {
    const auto cwd = args.text("cwd");
    const auto name = args.text("name");
    const auto value = args.text("value");
    const auto environment = args.text("environment");
    // Reading a bad argument does not stop the handler; args remembers the failure and is tested
    // once after all the reads. The test must stay ahead of the counter, which stands for the real
    // work.
    if (!args) return reply->error(args.error());
    ++*runs;
    reply->ok(name);
  });
  d.add("import_legacy_files", [runs](Args& args, ReplyPtr reply) {
    const auto dir = args.text("projectDir");
    const auto sources = args.text_list("sources");
    if (!args) return reply->error(args.error());
    ++*runs;
    reply->ok(static_cast<int>(sources.size()));
  });
  // Lets go of its reply without using it; the answer then has to come from the bridge.
  d.add("forgetful", [runs](Args&, ReplyPtr) { ++*runs; });
  // Only the first answer counts, so ok(2) and the late error must vanish.
  d.add("twice", [](Args&, ReplyPtr reply) {
    reply->ok(1);
    reply->ok(2);
    reply->error("late");
  });
  d.add("throws", [](Args&, ReplyPtr) { throw std::runtime_error("boom"); });
  return d;
}

}  // namespace

// One message and whether its handler should get past its argument check. The name becomes part of
// the test's name, so it must be unique and made of letters, digits and underscores.
struct DecodeCase {
  const char* name;
  const char* message;
  bool ran;
};

class BridgeDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BridgeDecoding, RefusesBeforeRunningAndAnswersOnce) {
  int runs = 0;
  auto d = make_dispatcher(&runs);
  Page page;
  d.dispatch(GetParam().message, page.sink());
  ASSERT_EQ(page.messages.size(), 1u);
  // The messages in the table all carry id 7, and a refusal has to return it too so that the page
  // can match it to its call.
  EXPECT_EQ(page.messages[0]["id"], 7);
  EXPECT_EQ(runs, GetParam().ran ? 1 : 0);
  EXPECT_EQ(page.messages[0].contains("ok"), GetParam().ran);
  if (!GetParam().ran) EXPECT_TRUE(page.messages[0]["err"].is_string());
}

// For "missing_name", the read of "name" fails, args tests false, the handler answers err and the
// counter stays at 0. Unknown keys do no harm, command names match by exact case, and one wrong
// element spoils a whole list.
INSTANTIATE_TEST_SUITE_P(
    Table, BridgeDecoding,
    ::testing::Values(
        DecodeCase{
            "complete",
            R"({"id":7,"cmd":"vercel_env_add","args":{"cwd":"/p","name":"A","value":"v","environment":"production"}})",
            true},
        DecodeCase{
            "extra_keys_ignored",
            R"({"id":7,"cmd":"vercel_env_add","args":{"cwd":"/p","name":"A","value":"v","environment":"production","more":1}})",
            true},
        DecodeCase{"missing_name",
                   R"({"id":7,"cmd":"vercel_env_add","args":{"cwd":"/p","value":"v","environment":"production"}})",
                   false},
        DecodeCase{
            "number_as_name",
            R"({"id":7,"cmd":"vercel_env_add","args":{"cwd":"/p","name":5,"value":"v","environment":"production"}})",
            false},
        DecodeCase{
            "null_as_value",
            R"({"id":7,"cmd":"vercel_env_add","args":{"cwd":"/p","name":"A","value":null,"environment":"production"}})",
            false},
        DecodeCase{"list_of_texts",
                   R"({"id":7,"cmd":"import_legacy_files","args":{"projectDir":"/p","sources":["/a","/b"]}})", true},
        DecodeCase{"list_with_a_number",
                   R"({"id":7,"cmd":"import_legacy_files","args":{"projectDir":"/p","sources":["/a",1]}})", false},
        DecodeCase{"text_instead_of_list",
                   R"({"id":7,"cmd":"import_legacy_files","args":{"projectDir":"/p","sources":"/a"}})", false},
        DecodeCase{"unknown_name", R"({"id":7,"cmd":"rm_everything","args":{}})", false},
        DecodeCase{"case_matters", R"({"id":7,"cmd":"Vercel_Env_Add","args":{}})", false},
        DecodeCase{"args_not_an_object", R"({"id":7,"cmd":"vercel_env_add","args":[1,2]})", false},
        DecodeCase{"cmd_not_text", R"({"id":7,"cmd":3})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bridge, EveryCallIsAnsweredExactlyOnce) {
  int runs = 0;
  auto d = make_dispatcher(&runs);
  Page page;
  // The messages have no args key, which is accepted for handlers that read nothing.
  d.dispatch(R"({"id":1,"cmd":"twice"})", page.sink());
  d.dispatch(R"({"id":2,"cmd":"forgetful"})", page.sink());
  d.dispatch(R"({"id":3,"cmd":"throws"})", page.sink());
  ASSERT_EQ(page.messages.size(), 3u);
  // Comparing the whole object shows that the first answer went out unchanged and carries no err
  // key beside ok.
  EXPECT_EQ(page.messages[0], (Json{{"id", 1}, {"ok", 1}}));
  EXPECT_EQ(page.messages[1]["id"], 2);
  EXPECT_TRUE(page.messages[1]["err"].is_string());
  EXPECT_EQ(page.messages[2]["id"], 3);
  EXPECT_TRUE(page.messages[2]["err"].get<std::string>().find("boom") != std::string::npos);
}

TEST(Bridge, MessagesWithoutAnIdAreDropped) {
  int runs = 0;
  auto d = make_dispatcher(&runs);
  Page page;
  d.dispatch("not json", page.sink());
  // The command exists, but without an id there is no call an answer could belong to, so it is
  // neither run nor answered.
  d.dispatch(R"({"cmd":"vercel_env_add"})", page.sink());
  EXPECT_TRUE(page.messages.empty());
  EXPECT_EQ(runs, 0);
}

TEST(Bridge, EventsAndAnswersAreScriptSafeJson) {
  // U+2028 and a closing script tag are the texts that can break a message placed in a script;
  // both must come back unchanged after parsing.
  const std::string line_separator = "a\u2028b</script>";
  const Json parsed = Json::parse(event_message(Json{{"kind", "stdout"}, {"text", line_separator}}));
  EXPECT_EQ(parsed["event"], "process");
  EXPECT_EQ(parsed["data"]["text"], line_separator);
  // Invalid UTF-8 from a tool never breaks the message.
  EXPECT_NO_THROW(Json::parse(answer_error_message(1, std::string("bad \xff byte"))));
}
