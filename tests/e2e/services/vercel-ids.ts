// The shapes of the names Vercel hands out: ids with a kind prefix, tokens, and the random
// parts of deployment and fallback addresses. Tests read only their shape, never their value.
import { randomInt } from "node:crypto";

const LETTERS_AND_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const LOWERCASE_AND_DIGITS = "abcdefghijklmnopqrstuvwxyz0123456789";

function randomText(alphabet: string, length: number): string {
  let text = "";
  for (let i = 0; i < length; i++) text += alphabet[randomInt(alphabet.length)];
  return text;
}

/** "dpl_…", "prj_…", "team_…": Vercel's ids are a kind prefix and letters and digits. */
export function newId(prefix: string, length = 28): string {
  return `${prefix}_${randomText(LETTERS_AND_DIGITS, length)}`;
}

/** User and environment variable ids have no prefix. */
export const newUserId = () => randomText(LETTERS_AND_DIGITS, 24);
export const newEnvironmentVariableId = () => randomText(LETTERS_AND_DIGITS, 16);

/** An access token as `vercel login` stores it: 24 letters and digits, no "-". */
export const newToken = () => randomText(LETTERS_AND_DIGITS, 24);

/** The random part of a deployment's own address: NAME-<9 of these>-TEAM.vercel.app. */
export const deploymentHash = () => randomText(LOWERCASE_AND_DIGITS, 9);

/** What Vercel appends when NAME.vercel.app belongs to someone else: NAME-<4 of these>. */
export const domainSuffix = () => randomText(LOWERCASE_AND_DIGITS, 4);
