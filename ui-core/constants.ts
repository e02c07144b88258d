// Named constants shared with the host; a unit test keeps the two sides equal.

export const PRODUCT_NAME = "Velarto Hub";
export const DEFAULT_API_URL = "https://api.velarto.app";
/** The folder inside Documents that holds every project. */
export const PROJECTS_FOLDER_NAME = "VelartoProjects";
/** The name of the host's message handler the page posts to. */
export const BRIDGE_CHANNEL = "velarto";
export const DEFAULT_TEMPLATE_REPO = "orvessa/velarto-template";
export const GITHUB_HOST = "github.com";
export const GITHUB_DEVICE_PAGE = "https://github.com/login/device";
export const VERCEL_APP_DOMAIN = "vercel.app";
export const VERCEL_SITE_DOMAIN = "vercel.com";

/**
 * How the host's answer to a start begins when it refused one of our arguments (text that a
 * Windows batch launcher cannot take safely, such as `%`): the program is there all the same.
 */
export const ARGUMENT_REFUSED_START = "Argumento recusado";

/** The request to fix a failed build handed to Claude Code; the host holds the same text and takes no other. */
export const FIX_BUILD_PROMPT =
  "A última publicação deste app na Vercel falhou ao montar o site. O registro da falha está em .vercel/falha-da-publicacao.txt. Leia esse arquivo, descubra a causa, corrija o código e confirme rodando npm run build. Não publique: a publicação é feita pelo Velarto Hub.";
