// A window whose edge the tests move: an IntersectionObserver that reports its targets near or
// far as told, at once when it starts observing (as a real one does) and whenever told again.
import { vi } from "vitest";

export interface FakeWindowEdge {
  /** Whether the observed elements are now within the observers' reach. */
  setNear(near: boolean): void;
  /** How many observers watch at the moment. */
  readonly observers: number;
}

export function fakeIntersectionObserver(near = false): FakeWindowEdge {
  const active = new Set<{ report: () => void }>();
  let isNear = near;
  class FakeObserver {
    private targets: Element[] = [];
    constructor(private readonly callback: IntersectionObserverCallback) {}
    observe(target: Element) {
      this.targets.push(target);
      active.add(this);
      queueMicrotask(() => active.has(this) && this.report());
    }
    disconnect() {
      active.delete(this);
    }
    unobserve() {}
    takeRecords() {
      return [];
    }
    report() {
      const entries = this.targets.map(
        (target) => ({ target, isIntersecting: isNear }) as IntersectionObserverEntry,
      );
      this.callback(entries, this as unknown as IntersectionObserver);
    }
  }
  vi.stubGlobal("IntersectionObserver", FakeObserver);
  return {
    setNear(value) {
      isNear = value;
      for (const observer of [...active]) observer.report();
    },
    get observers() {
      return active.size;
    },
  };
}
