/** Which of the main view's two main dialogs is open; null when neither is. */
export type OpenDialog = "setup" | "new-project" | null;
