import { MainView } from "./MainView";
import { LiveAnnouncer } from "./ui/announcer";
import { ToastProvider } from "./ui/toast";

export function App() {
  return (
    <ToastProvider>
      <MainView />
      <LiveAnnouncer />
    </ToastProvider>
  );
}
