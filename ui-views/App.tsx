import { MainView } from "./MainView";
import { ToastProvider } from "./ui/toast";

export function App() {
  return (
    <ToastProvider>
      <MainView />
    </ToastProvider>
  );
}
