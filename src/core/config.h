#pragma once
// Built-in configuration: fixed at build time, never read from a file.
#include <array>
#include <string_view>

namespace velarto::config {

inline constexpr std::string_view kProductName = "Velarto Hub";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kExecutableName = "velarto-hub";
// Names the web view's profile folder: changing it loses every stored project.
inline constexpr std::string_view kAppIdentifier = "com.velarto.hub";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Velarto Hub";
inline constexpr int kWindowWidth = 1100;
inline constexpr int kWindowHeight = 720;
inline constexpr int kWindowMinWidth = 800;
inline constexpr int kWindowMinHeight = 560;

// The page's background (the theme's zinc-950) as 0xRRGGBB: the window and the
// web view are painted with it before the page's first frame, so no white frame
// shows. The page's tests compare it with the style sheet.
inline constexpr unsigned kPageBackgroundRgb = 0x09090b;

inline constexpr std::string_view kAssetScheme = "velarto";
inline constexpr std::string_view kAssetOrigin = "velarto://app";
inline constexpr std::string_view kStartPage = "velarto://app/index.html";
inline constexpr std::string_view kDevServerUrl = "http://127.0.0.1:1420/";

// Sent with every page response (the Linux scheme handler, the Windows scheme
// responses): the page loads its scripts, styles, fonts and images from its own
// origin only and connects nowhere else. Servers are reached through the host's
// HTTP command, whose URL allow-list is the one that binds.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'; "
    "connect-src 'self'; media-src 'none'; object-src 'none'; frame-src 'none'; worker-src 'none'; "
    "manifest-src 'none'; base-uri 'none'; form-action 'none'";

inline constexpr std::string_view kDefaultApiUrl = "https://api.velarto.app";
// Inside Documents: the folder of every project, and the folder inside a
// project that holds an old app's files. The page keeps copies (a unit test
// compares them).
inline constexpr std::string_view kProjectsFolderName = "VelartoProjects";
inline constexpr std::string_view kLegacyFolderName = "_legacy_reference";
inline constexpr std::string_view kBridgeChannel = "velarto";

// The migration request handed to Claude Code; the page can never replace it.
inline constexpr std::string_view kMigrationPrompt =
    "Detectei arquivos legados em _legacy_reference/. Migre a interface, estilos e lógica de "
    "JavaScript/localStorage para os componentes Next.js em /app utilizando lib/api.ts para "
    "persistência e Tailwind para layout. Ao concluir, atualize o app.";

// The request to fix a failed build: the failure itself waits in a file of the project, so that
// no text of the build log ever reaches a command line. Free of the console's special characters.
inline constexpr std::string_view kFixBuildPrompt =
    "A última publicação deste app na Vercel falhou ao montar o site. O registro da falha está em "
    ".vercel/falha-da-publicacao.txt. Leia esse arquivo, descubra a causa, corrija o código e "
    "confirme rodando npm run build. Não publique: a publicação é feita pelo Velarto Hub.";

// How the answer to a start begins when the host refused one of the page's
// arguments (text that a Windows batch launcher cannot take safely, such as
// %): the program is there, so the page must not read it as a missing tool.
// The page keeps a copy (a unit test compares them).
inline constexpr std::string_view kArgumentRefusedStart = "Argumento recusado";

// The system packages the "packagekit" id may install (Linux, through PackageKit):
// Debian's and Fedora's names for Node.js, npm, Git and the GitHub CLI.
inline constexpr std::array<std::string_view, 5> kSystemPackageNames = {"nodejs", "npm", "nodejs-npm", "git", "gh"};

}  // namespace velarto::config
