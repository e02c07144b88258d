/*
 * Connects the page's commands to the host: each command name is registered with a handler that
 * decodes its arguments, applies the matching capability check where there is one, calls a
 * platform service or the file system, and answers through its Reply. Args keeps the first
 * decoding problem, so handlers read every key first and test args once before acting. Services
 * that finish later receive a callback holding the Reply, which keeps the call open after the
 * handler has returned. Handlers capture the Platform by reference, so it must outlive the
 * Dispatcher.
 */
#include "core/host_services.h"

#include <fstream>

#include "commands/unicode_text.h"
#include "core/config.h"
#include "core/std_file_identity.h"
#include "core/utf8_path.h"

namespace velarto {

namespace fs = std::filesystem;

namespace {

// 1,048,576 bytes; a file of exactly this size is still read, because the test refuses only larger
// ones.
constexpr std::uintmax_t kMaxReadTextBytes = 1024 * 1024;

// Answers a Result<void> as null or its message.
std::function<void(Result<void>)> answer_void(ReplyPtr reply) {
  // The callback shares ownership of the Reply. If a service drops it without calling it, the last
  // reference goes and the Reply answers with an error by itself.
  return [reply](Result<void> result) {
    if (result)
      reply->ok(nullptr);
    else
      reply->error(result.error());
  };
}

std::function<void(Result<Json>)> answer_json(ReplyPtr reply) {
  return [reply](Result<Json> result) {
    if (result)
      reply->ok(*result);
    else
      reply->error(result.error());
  };
}

// Resolves a path for the file service, or answers the refusal.
std::optional<fs::path> scoped_path(Platform& platform, const std::string& path, const ReplyPtr& reply) {
  // Asked again on each call, so a failure to find the Documents folder is answered to the command
  // that needed it.
  auto documents = platform.folders->documents();
  if (!documents) {
    reply->error(documents.error());
    return std::nullopt;
  }
  // What comes back is the lexically normalized path, not the one with links resolved: "x/./y"
  // becomes "x/y", while a link inside the path keeps its name.
  auto checked = capability::check_file_path(path, *documents, file_identity_or_default(platform.files));
  if (!checked) {
    reply->error(checked.error());
    return std::nullopt;
  }
  return *checked;
}

std::string os_error(const std::error_code& ec) { return ec.message(); }

// A start request that has passed the allow-list. The arguments to use are those in plan, which
// for console ids are rebuilt from the folder alone and differ from the page's list.
struct CheckedStart {
  capability::StartPlan plan;
  std::optional<std::string> cwd;
  EnvMap env;
};

// Decodes a start request and checks it against the process allow-list, or
// answers why not.
std::optional<CheckedStart> checked_start(Args& args, const ReplyPtr& reply, Platform& p, capability::StartKind kind) {
  const std::string program = args.text("program");
  const auto list = args.text_list("args");
  const std::string cwd = args.optional_text("cwd");
  auto env = args.text_map("env");
  // Also catches keys the caller read earlier from the same Args: process.spawn reads "handle"
  // first and relies on this test to refuse a bad one.
  if (!args) {
    reply->error(args.error());
    return std::nullopt;
  }
  // kind matters here: "packagekit", for example, passes for WithEvents but is refused for
  // RunToCompletion.
  auto plan = capability::check_start(program, list, kind, p.folder_syntax);
  if (!plan) {
    reply->error(plan.error());
    return std::nullopt;
  }
  // An absent, null or empty cwd all become nullopt, so the process service has a single form of
  // "no folder given" to handle.
  return CheckedStart{std::move(*plan), cwd.empty() ? std::nullopt : std::optional<std::string>(cwd), std::move(env)};
}

void register_process(Dispatcher& d, Platform& p) {
  d.add("process.spawn", [&p](Args& args, ReplyPtr reply) {
    const long long handle = args.integer("handle");
    // An empty result means the refusal has already been answered, so the handler just returns.
    auto start = checked_start(args, reply, p, capability::StartKind::WithEvents);
    if (!start) return;
    const int h = static_cast<int>(handle);
    // Copied into each callback along with the handle, because the callbacks run after this
    // handler's locals are gone.
    auto send = p.send_event;
    // The initializers are positional: stdout, stderr, error, close. The first three lambdas have
    // the same signature, so swapping two would compile and mislabel the output.
    ChildEvents events{
        [send, h](const std::string& text) {
          send(Json{{"kind", "stdout"}, {"handle", h}, {"text", text}});
        },
        [send, h](const std::string& text) {
          send(Json{{"kind", "stderr"}, {"handle", h}, {"text", text}});
        },
        [send, h](const std::string& text) {
          send(Json{{"kind", "error"}, {"handle", h}, {"text", text}});
        },
        [send, h](std::optional<int> code) {
          // A missing exit code is sent as null, which keeps it distinct from an exit code of 0.
          send(Json{{"kind", "close"}, {"handle", h}, {"code", code ? Json(*code) : Json(nullptr)}});
        },
    };
    // The answer tells only whether the start worked. Output and the exit code reach the page as
    // events carrying the same handle.
    auto started = p.processes->spawn(h, start->plan, start->cwd, start->env, std::move(events));
    if (!started) return reply->error(started.error());
    reply->ok(nullptr);
  });
  d.add("process.run", [&p](Args& args, ReplyPtr reply) {
    auto start = checked_start(args, reply, p, capability::StartKind::RunToCompletion);
    if (!start) return;
    p.processes->run(start->plan, start->cwd, start->env, answer_json(reply));
  });
  d.add("process.write", [&p](Args& args, ReplyPtr reply) {
    const long long handle = args.integer("handle");
    const std::string data = args.text("data");
    if (!args) return reply->error(args.error());
    // write returns its Result directly, so the callback is built and invoked on the spot; kill
    // below works the same way.
    answer_void(reply)(p.processes->write(static_cast<int>(handle), data));
  });
  d.add("process.kill", [&p](Args& args, ReplyPtr reply) {
    const long long handle = args.integer("handle");
    if (!args) return reply->error(args.error());
    answer_void(reply)(p.processes->kill(static_cast<int>(handle)));
  });
  d.add("shell.open", [&p](Args& args, ReplyPtr reply) {
    const std::string url = args.text("url");
    if (!args) return reply->error(args.error());
    if (!capability::shell_open_allowed(url)) return reply->error("Endereço não permitido: " + url);
    p.opener->open_url(url, answer_void(reply));
  });
}

void register_http(Dispatcher& d, Platform& p) {
  d.add("http.send", [&p](Args& args, ReplyPtr reply) {
    // The page chooses rid, and passes it again to http.readBody and http.cancel to name the same
    // request.
    const long long rid = args.integer("rid");
    HttpService::Request request;
    request.method = args.text("method");
    request.url = args.text("url");
    request.headers = args.text_map("headers");
    // Read raw because two types are valid: text becomes the request body, null leaves it at its
    // default, and the handler itself refuses anything else.
    const Json& body = args.raw("body");
    if (!args) return reply->error(args.error());
    if (body.is_string())
      request.body = body.get<std::string>();
    else if (!body.is_null())
      return reply->error("Argumento inválido: body deveria ser texto.");
    if (!capability::url_allowed(request.url, config::kDefaultApiUrl))
      return reply->error("Endereço fora da lista de permitidos: " + request.url);
    p.http->send(static_cast<int>(rid), request, answer_json(reply));
  });
  d.add("http.readBody", [&p](Args& args, ReplyPtr reply) {
    const long long rid = args.integer("rid");
    if (!args) return reply->error(args.error());
    p.http->read_body(static_cast<int>(rid), answer_json(reply));
  });
  d.add("http.cancel", [&p](Args& args, ReplyPtr reply) {
    const long long rid = args.integer("rid");
    if (!args) return reply->error(args.error());
    p.http->cancel(static_cast<int>(rid));
    // Answers null without reporting whether there was anything to cancel.
    reply->ok(nullptr);
  });
}

void register_files(Dispatcher& d, Platform& p) {
  d.add("fs.exists", [&p](Args& args, ReplyPtr reply) {
    const std::string path = args.text("path");
    if (!args) return reply->error(args.error());
    auto checked = scoped_path(p, path, reply);
    if (!checked) return;
    std::error_code ec;
    // symlink_status looks at the entry itself instead of following a final link. A path that does
    // not exist is an ordinary false, not an error.
    const bool exists = fs::exists(fs::symlink_status(*checked, ec));
    reply->ok(exists);
  });
  d.add("fs.mkdir", [&p](Args& args, ReplyPtr reply) {
    const std::string path = args.text("path");
    const bool recursive = args.boolean("recursive");
    if (!args) return reply->error(args.error());
    auto checked = scoped_path(p, path, reply);
    if (!checked) return;
    std::error_code ec;
    // Without recursive, a missing parent is an error. In both forms a folder that already exists
    // is a success, since the library sets no error code for it.
    if (recursive)
      fs::create_directories(*checked, ec);
    else
      fs::create_directory(*checked, ec);
    if (ec) return reply->error("Não consegui criar a pasta " + path + ": " + os_error(ec));
    reply->ok(nullptr);
  });
  d.add("fs.readDir", [&p](Args& args, ReplyPtr reply) {
    const std::string path = args.text("path");
    if (!args) return reply->error(args.error());
    auto checked = scoped_path(p, path, reply);
    if (!checked) return;
    std::error_code ec;
    Json entries = Json::array();
    // A failed open or a failed step sets ec and ends the loop. The test after it then answers an
    // error, and entries gathered so far are dropped rather than sent as a partial list.
    for (fs::directory_iterator it(*checked, ec), end; !ec && it != end; it.increment(ec)) {
      // Kept apart from ec so that one entry whose type cannot be read does not end the listing;
      // its flags simply come out false.
      std::error_code type_ec;
      const bool link = it->is_symlink(type_ec);
      // This test and is_directory follow links, so a link to a folder has both isDirectory and
      // isSymlink true.
      const bool file = it->is_regular_file(type_ec);
      Json entry{{"name", utf8_text(it->path().filename())},
                 {"isDirectory", it->is_directory(type_ec)},
                 {"isFile", file},
                 {"isSymlink", link}};
      // A file's size lets the page stop before committing what GitHub would refuse.
      std::error_code size_ec;
      const auto size = file ? it->file_size(size_ec) : 0;
      // The key is left out when the size is unknown, so a size of 0 means a file that is really
      // empty.
      if (file && !size_ec) entry["size"] = size;
      entries.push_back(std::move(entry));
    }
    if (ec) return reply->error("Não consegui abrir a pasta " + path + ": " + os_error(ec));
    reply->ok(entries);
  });
  d.add("fs.readTextFile", [&p](Args& args, ReplyPtr reply) {
    const std::string path = args.text("path");
    if (!args) return reply->error(args.error());
    auto checked = scoped_path(p, path, reply);
    if (!checked) return;
    std::error_code ec;
    // A missing path, a folder and a failed lookup all get this same answer.
    if (!fs::is_regular_file(*checked, ec)) return reply->error("Arquivo não encontrado: " + path);
    // Small text files (ignore files, settings) are all the page reads.
    if (fs::file_size(*checked, ec) > kMaxReadTextBytes || ec)
      return reply->error("Arquivo grande demais para ler: " + path);
    // Binary mode keeps line endings as they are on disk.
    std::ifstream in(*checked, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Catches a failed open, which sets the fail bit without the end-of-file bit.
    if (!in && !in.eof()) return reply->error("Não consegui ler " + path + ".");
    // The JSON library by default throws when it serializes invalid UTF-8, so the file's raw bytes
    // cannot go straight into the answer.
    reply->ok(decode_utf8_lossy(contents));
  });
  d.add("fs.writeTextFile", [&p](Args& args, ReplyPtr reply) {
    const std::string path = args.text("path");
    const std::string contents = args.text("contents");
    if (!args) return reply->error(args.error());
    auto checked = scoped_path(p, path, reply);
    if (!checked) return;
    // Replaces any existing contents. The stream does not create folders, so the parent must exist
    // already, for instance through fs.mkdir.
    std::ofstream out(*checked, std::ios::binary | std::ios::trunc);
    if (!out) return reply->error("Não consegui gravar " + path + ".");
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the buffer, so a write that fails only at that point, such as on a full
    // disk, is still seen by the test below.
    out.close();
    if (!out) return reply->error("Não consegui gravar " + path + ".");
    reply->ok(nullptr);
  });
}

std::vector<std::string> parts_of(Args& args) { return args.text_list("parts"); }

// Apart from path.documentDir and the current folder used by path.resolve, these commands work on
// the text of the path alone. They apply no file scope; that check happens when a path reaches an
// fs command.
void register_paths(Dispatcher& d, Platform& p) {
  d.add("path.documentDir", [&p](Args&, ReplyPtr reply) {
    auto documents = p.folders->documents();
    if (!documents) return reply->error(documents.error());
    reply->ok(utf8_text(*documents));
  });
  d.add("path.join", [](Args& args, ReplyPtr reply) {
    auto parts = parts_of(args);
    if (!args) return reply->error(args.error());
    fs::path out;
    // An absolute part discards what came before it: "/a" then "/b" gives "/b". Dot segments are
    // folded afterwards, so "a", "..", "b" gives "b".
    for (const auto& part : parts) out /= path_from_utf8(part);
    reply->ok(utf8_text(out.lexically_normal()));
  });
  d.add("path.resolve", [](Args& args, ReplyPtr reply) {
    auto parts = parts_of(args);
    if (!args) return reply->error(args.error());
    std::error_code ec;
    // Starting from the process's current folder makes relative parts absolute; otherwise the
    // joining rules are those of path.join.
    fs::path out = fs::current_path(ec);
    for (const auto& part : parts) out /= path_from_utf8(part);
    reply->ok(utf8_text(out.lexically_normal()));
  });
  // Registers a command that maps one path to one value. fn is copied into the handler, which
  // outlives this function; d is used only while registering.
  auto unary = [&d](const char* name, std::function<Json(const fs::path&)> fn) {
    d.add(name, [fn](Args& args, ReplyPtr reply) {
      const std::string path = args.text("path");
      if (!args) return reply->error(args.error());
      reply->ok(fn(path_from_utf8(path)));
    });
  };
  unary("path.normalize", [](const fs::path& path) { return Json(utf8_text(path.lexically_normal())); });
  // A trailing separator counts: for "a/b/" the dirname is "a/b" and the basename is empty.
  unary("path.dirname", [](const fs::path& path) { return Json(utf8_text(path.parent_path())); });
  unary("path.basename", [](const fs::path& path) { return Json(utf8_text(path.filename())); });
  // The dot is included and only the last extension counts: "a.tar.gz" gives ".gz", and ".env"
  // gives an empty text.
  unary("path.extname", [](const fs::path& path) { return Json(utf8_text(path.extension())); });
  unary("path.isAbsolute", [](const fs::path& path) { return Json(path.is_absolute()); });
}

void register_dialog_and_opener(Dispatcher& d, Platform& p) {
  d.add("dialog.open", [&p](Args& args, ReplyPtr reply) {
    DialogOptions options;
    options.title = args.text("title");
    options.directory = args.boolean("directory");
    options.multiple = args.boolean("multiple");
    const Json& filters = args.raw("filters");
    if (!args) return reply->error(args.error());
    if (!filters.is_array()) return reply->error("Argumento inválido: filters deveria ser uma lista.");
    for (const auto& filter : filters) {
      // The object test must come first, because value() throws on anything else. A missing key
      // falls back to null and so fails its type test.
      if (!filter.is_object() || !filter.value("name", Json()).is_string() ||
          !filter.value("extensions", Json()).is_array())
        return reply->error("Argumento inválido: filtro mal formado.");
      std::vector<std::string> extensions;
      // Indexing a const JSON object requires the key to exist, which the test above has
      // established.
      for (const auto& ext : filter["extensions"]) {
        if (!ext.is_string()) return reply->error("Argumento inválido: filtro mal formado.");
        extensions.push_back(ext.get<std::string>());
      }
      options.filters.emplace_back(filter["name"].get<std::string>(), std::move(extensions));
    }
    p.dialogs->open(options, answer_json(reply));
  });
  d.add("opener.openUrl", [&p](Args& args, ReplyPtr reply) {
    const std::string url = args.text("url");
    if (!args) return reply->error(args.error());
    if (!capability::opener_url_allowed(url)) return reply->error("Endereço não permitido: " + url);
    p.opener->open_url(url, answer_void(reply));
  });
  d.add("opener.openPath", [&p](Args& args, ReplyPtr reply) {
    const std::string path = args.text("path");
    if (!args) return reply->error(args.error());
    // Unlike the fs commands, this is not limited to the projects folder: any existing folder
    // named by an absolute path passes.
    if (auto folder = capability::check_folder_to_open(path); !folder) return reply->error(folder.error());
    p.opener->open_path(path, answer_void(reply));
  });
  d.add("opener.revealItem", [&p](Args& args, ReplyPtr reply) {
    const std::string path = args.text("path");
    if (!args) return reply->error(args.error());
    p.opener->reveal_item(path, answer_void(reply));
  });
}

void register_credentials(Dispatcher& d, Platform& p) {
  d.add("credential.read", [&p](Args&, ReplyPtr reply) {
    p.credentials->read([reply](Result<std::optional<std::string>> result) {
      if (!result) return reply->error(result.error());
      // Nothing stored is a success answered with null, distinct from a failed read. The first
      // dereference unwraps the Result, the second the optional.
      reply->ok(*result ? Json(**result) : Json(nullptr));
    });
  });
  d.add("credential.write", [&p](Args& args, ReplyPtr reply) {
    const std::string secret = args.text("secret");
    if (!args) return reply->error(args.error());
    p.credentials->write(secret, answer_void(reply));
  });
  d.add("credential.delete", [&p](Args&, ReplyPtr reply) { p.credentials->remove(answer_void(reply)); });
}

}  // namespace

// Only adds handlers and calls no platform service; each handler looks up the service it needs
// when its command arrives.
void register_host_services(Dispatcher& dispatcher, Platform& platform) {
  register_process(dispatcher, platform);
  register_http(dispatcher, platform);
  register_files(dispatcher, platform);
  register_paths(dispatcher, platform);
  register_dialog_and_opener(dispatcher, platform);
  register_credentials(dispatcher, platform);
}

}  // namespace velarto
