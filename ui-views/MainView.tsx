import { useEffect, useRef, useState } from "preact/hooks";
import { DownloadCloud, Plus, Rocket, Settings } from "lucide-preact";
import { DEFAULT_API_URL, DEFAULT_TEMPLATE_REPO } from "../ui-core/constants";
import { errorText } from "../ui-core/errors";
import { lookAgain } from "../ui-core/live-state";
import { createSetupController } from "../ui-core/setup/controller";
import {
  addProject,
  loadPlainSettings,
  loadProjects,
  loadSettings,
  removeProject,
  restoreProject,
  restoreProjectList,
  saveSettings,
  type AppSettings,
  type ProjectRecord,
} from "../ui-core/store";
import { NewProjectDialog } from "./creation/NewProjectDialog";
import type { AppMenuChoice } from "./lifecycle/AppMenu";
import { BringBackDialog } from "./lifecycle/BringBackDialog";
import { DeleteAppDialog } from "./lifecycle/DeleteAppDialog";
import { RemoveAppDialog } from "./lifecycle/RemoveAppDialog";
import { copyText } from "./ui/clipboard";
import type { OpenDialog } from "./open-dialog";
import { cardFocusTarget, ProjectCard } from "./ProjectCard";
import { PublishDialog } from "./publish/PublishDialog";
import { VersionsDialog } from "./versions/VersionsDialog";
import { projectCountSentence } from "./projectCountSentence";
import { SettingsDialog } from "./settings/SettingsDialog";
import { SetupBadge } from "./setup/SetupBadge";
import { SetupDialog } from "./setup/SetupDialog";
import { SetupPanel, shouldShowFullPanel } from "./setup/SetupPanel";
import { Button, TALL_BUTTON_CLASS } from "./ui/button";
import { cn } from "./ui/cn";
import { useGrowingList } from "./ui/growing-list";
import { useToast } from "./ui/toast";
import { useSetup } from "./useSetup";

export function MainView() {
  const toast = useToast();
  const [projects, setProjects] = useState<readonly ProjectRecord[]>(() => loadProjects());
  // Drawn at once: only the access key waits for the credential store, which may be slow
  // (a keyring asking to be unlocked); the dialogs that need it show the wait.
  const [settings, setSettings] = useState<AppSettings>(() => ({
    ...loadPlainSettings(),
    adminToken: "",
  }));
  const [keyLoading, setKeyLoading] = useState(true);
  const [openDialog, setOpenDialog] = useState<OpenDialog>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [publishing, setPublishing] = useState<ProjectRecord | null>(null);
  const [versionsOf, setVersionsOf] = useState<{ project: ProjectRecord; finish: boolean } | null>(
    null,
  );
  const [removing, setRemoving] = useState<ProjectRecord | null>(null);
  const [deletingApp, setDeletingApp] = useState<ProjectRecord | null>(null);
  const [bringingBack, setBringingBack] = useState(false);
  const [controller] = useState(() => createSetupController({ toast }));
  const setup = useSetup(controller);
  // The card of the last app created here takes focus when the creation dialog's opener is gone.
  const createdId = useRef<string | null>(null);
  const cards = useGrowingList(projects.length);

  useEffect(() => {
    // The newer of the web view's list and the host's copy wins: an emptied profile gets its
    // apps back, and a list the web view did not finish storing gives way to the copy.
    void restoreProjectList().then(setProjects);
  }, []);

  useEffect(() => {
    void controller.recheck();
    const onProblem = (message: string) => toast({ tone: "error", title: message });
    loadSettings(onProblem)
      .catch((e: unknown): AppSettings => {
        // Not expected to happen; the page stays usable with the defaults.
        onProblem(errorText(e));
        return { adminToken: "", apiUrl: DEFAULT_API_URL, templateRepo: DEFAULT_TEMPLATE_REPO };
      })
      .then((loaded) => {
        setSettings(loaded);
        setKeyLoading(false);
      });
  }, [controller, toast]);

  const openVersions = (project: ProjectRecord, finish = false) =>
    setVersionsOf({ project, finish });

  const onPublished = (record: ProjectRecord) => {
    setProjects((list) => list.map((p) => (p.id === record.id ? record : p)));
  };

  const onCreated = (record: ProjectRecord) => {
    createdId.current = record.id;
    try {
      setProjects(addProject(record));
    } catch (e) {
      // The app exists; keep it on screen even though the list could not be stored.
      setProjects((list) => [record, ...list.filter((p) => p.id !== record.id)]);
      toast({
        tone: "error",
        title: "Não consegui salvar o aplicativo na lista deste computador.",
        description: errorText(e),
      });
    }
  };

  const storeSafely = (change: () => ProjectRecord[], failure: string) => {
    try {
      setProjects(change());
      return true;
    } catch (e) {
      toast({ tone: "error", title: failure, description: errorText(e) });
      return false;
    }
  };

  const removeFromList = (project: ProjectRecord) => {
    setRemoving(null);
    const removed = storeSafely(
      () => removeProject(project.id),
      "Não consegui tirar o app da lista deste computador.",
    );
    if (!removed) return;
    toast({
      tone: "info",
      title: `“${project.name}” saiu da lista.`,
      description: "Nada foi apagado. “Trazer meus apps” traz o app de volta a qualquer momento.",
      action: {
        label: "Desfazer",
        run: () =>
          storeSafely(
            () => restoreProject(project),
            "Não consegui devolver o app à lista deste computador.",
          ),
      },
    });
  };

  const copyAddress = async (project: ProjectRecord) => {
    if (await copyText(project.vercelUrl))
      toast({ tone: "success", title: "Endereço copiado.", description: project.vercelUrl });
    else
      toast({
        tone: "error",
        title: "Não consegui copiar o endereço.",
        description: project.vercelUrl,
      });
  };

  const onMenu = (project: ProjectRecord, choice: AppMenuChoice) => {
    if (choice === "copy-address") void copyAddress(project);
    else if (choice === "remove") setRemoving(project);
    else setDeletingApp(project);
  };

  const onSaveSettings = async (next: AppSettings) => {
    try {
      setSettings(await saveSettings(next));
    } catch (e) {
      // The address and template were stored; the key in the store is as it was. Shown
      // without asking the credential store again, which has just failed (or hung).
      setSettings((current) => ({ ...loadPlainSettings(), adminToken: current.adminToken }));
      throw e;
    }
  };

  const vercelConnected = setup.items.some(
    (item) => item.req.id === "vercel-auth" && item.state.status === "ok",
  );

  // At most one of the two main dialogs is open; one never replaces the other.
  const openMainDialog = (dialog: NonNullable<OpenDialog>) =>
    setOpenDialog((current) => current ?? dialog);
  const openNewProject = () => openMainDialog("new-project");
  const closeMainDialog = () => setOpenDialog(null);

  return (
    <div class="min-h-full">
      <header class="sticky top-0 z-40 h-14 border-b border-zinc-800/80 bg-zinc-950/70 backdrop-blur-md">
        <div class="mx-auto flex h-full max-w-6xl items-center gap-3 px-4 sm:px-6">
          <div
            aria-hidden="true"
            class="grid size-7 shrink-0 place-items-center rounded-lg bg-linear-to-br from-brand-400 to-brand-600 text-sm font-bold text-zinc-950 shadow-glow"
          >
            V
          </div>
          <h1 class="min-w-0 flex-1 truncate text-base font-semibold tracking-tight text-zinc-50">
            Velarto <span class="text-zinc-500">Hub</span>
          </h1>
          <SetupBadge setup={setup} onOpen={() => openMainDialog("setup")} />
          <Button
            variant="ghost"
            size="sm"
            class="size-8 px-0!"
            aria-label="Configurações"
            title="Configurações"
            onClick={() => setSettingsOpen(true)}
          >
            <Settings size={16} aria-hidden="true" />
          </Button>
        </div>
      </header>

      <main class="mx-auto flex max-w-6xl flex-col gap-8 px-4 py-8 sm:px-6">
        {shouldShowFullPanel(setup, openDialog) ? <SetupPanel setup={setup} /> : null}

        <section aria-labelledby="projects-heading" class="flex flex-col gap-6">
          <div class="flex flex-col gap-4 sm:flex-row sm:items-end sm:justify-between">
            <div class="min-w-0">
              <h2 id="projects-heading" class="text-2xl font-semibold tracking-tight text-zinc-50">
                Seus aplicativos
              </h2>
              <p class="mt-1 text-sm text-zinc-400">{projectCountSentence(projects.length)}</p>
            </div>
            {projects.length > 0 ? (
              <div class="flex flex-col gap-2 sm:flex-row">
                <Button
                  class={cn(TALL_BUTTON_CLASS, "w-full sm:w-auto")}
                  data-action="bring-back"
                  title="Trazer para este computador os apps que você já tem no GitHub e na Vercel"
                  onClick={() => setBringingBack(true)}
                >
                  <DownloadCloud size={18} aria-hidden="true" />
                  Trazer meus apps
                </Button>
                <Button
                  variant="primary"
                  class={cn(TALL_BUTTON_CLASS, "w-full sm:w-auto")}
                  onClick={openNewProject}
                >
                  <Plus size={18} aria-hidden="true" />
                  Criar Novo Aplicativo
                </Button>
              </div>
            ) : null}
          </div>

          {projects.length > 0 ? (
            <>
              <ul
                class="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3"
                onFocusIn={cards.onFocusIn}
              >
                {projects.slice(0, cards.shown).map((project, index) => (
                  <li key={project.id} aria-posinset={index + 1} aria-setsize={projects.length}>
                    <ProjectCard
                      project={project}
                      onPublish={setPublishing}
                      onVersions={openVersions}
                      onFinishGoingBack={(record) => openVersions(record, true)}
                      onChanged={onPublished}
                      onMenu={onMenu}
                      vercelConnected={vercelConnected}
                    />
                  </li>
                ))}
              </ul>
              {cards.shown < projects.length ? <div ref={cards.end} aria-hidden="true" /> : null}
            </>
          ) : (
            <EmptyState onCreate={openNewProject} onBringBack={() => setBringingBack(true)} />
          )}
        </section>
      </main>

      <SetupDialog open={openDialog === "setup"} onClose={closeMainDialog} setup={setup} />
      <NewProjectDialog
        open={openDialog === "new-project"}
        onClose={closeMainDialog}
        settings={settings}
        keyLoading={keyLoading}
        setup={setup}
        existingNames={projects.map((p) => p.name)}
        onCreated={onCreated}
        onOpenSettings={() => setSettingsOpen(true)}
        returnFocus={() => (createdId.current ? cardFocusTarget(createdId.current) : null)}
      />
      {publishing ? (
        <PublishDialog
          key={publishing.id}
          project={publishing}
          setup={controller}
          onClose={() => {
            setPublishing(null);
            lookAgain(publishing.id);
          }}
          onPublished={onPublished}
          onOpenSettings={() => setSettingsOpen(true)}
        />
      ) : null}
      {versionsOf ? (
        <VersionsDialog
          key={versionsOf.project.id}
          project={versionsOf.project}
          finishAtOnce={versionsOf.finish}
          setup={controller}
          onClose={() => {
            setVersionsOf(null);
            lookAgain(versionsOf.project.id);
          }}
          onChanged={onPublished}
          onOpenSettings={() => setSettingsOpen(true)}
        />
      ) : null}
      {removing ? (
        <RemoveAppDialog
          project={removing}
          onClose={() => setRemoving(null)}
          onConfirm={() => removeFromList(removing)}
        />
      ) : null}
      {deletingApp ? (
        <DeleteAppDialog
          key={deletingApp.id}
          project={deletingApp}
          setup={controller}
          onClose={() => setDeletingApp(null)}
          onDeleted={(gone) => setProjects((list) => list.filter((p) => p.id !== gone.id))}
          onChanged={onPublished}
          onOpenSettings={() => setSettingsOpen(true)}
        />
      ) : null}
      {bringingBack ? (
        <BringBackDialog
          template={settings.templateRepo}
          listed={projects}
          onClose={() => setBringingBack(false)}
          onBrought={() => setProjects(loadProjects())}
        />
      ) : null}
      <SettingsDialog
        open={settingsOpen}
        onClose={() => setSettingsOpen(false)}
        settings={settings}
        keyLoading={keyLoading}
        onSave={onSaveSettings}
      />
    </div>
  );
}

function EmptyState({ onCreate, onBringBack }: { onCreate: () => void; onBringBack: () => void }) {
  return (
    <div class="relative overflow-hidden rounded-2xl border border-dashed border-zinc-800 px-6 py-14 text-center">
      <div
        aria-hidden="true"
        class="pointer-events-none absolute -top-24 left-1/2 h-48 w-72 -translate-x-1/2 rounded-full bg-brand-500/10 blur-3xl"
      />
      <div class="relative flex flex-col items-center gap-5">
        <div class="grid size-12 place-items-center rounded-xl border border-zinc-800 bg-zinc-900 text-brand-400">
          <Rocket size={20} aria-hidden="true" />
        </div>
        <p class="max-w-sm text-sm text-zinc-400">
          Nenhum aplicativo criado ainda. Clique no botão abaixo para começar!
        </p>
        <div class="flex flex-col gap-2 sm:flex-row">
          <Button variant="primary" class={TALL_BUTTON_CLASS} onClick={onCreate}>
            <Plus size={18} aria-hidden="true" />
            Criar Novo Aplicativo
          </Button>
          <Button class={TALL_BUTTON_CLASS} data-action="bring-back" onClick={onBringBack}>
            <DownloadCloud size={18} aria-hidden="true" />
            Trazer meus apps
          </Button>
        </div>
        <p class="max-w-sm text-xs text-zinc-500">
          Já tem apps no GitHub de outro computador? “Trazer meus apps” os traz para cá.
        </p>
      </div>
    </div>
  );
}
