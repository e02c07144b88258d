import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/preact";
import { GROWING_LIST_BATCH, useGrowingList } from "./growing-list";
import { fakeIntersectionObserver } from "./testing/intersection";

function List({ items }: { items: readonly string[] }) {
  const list = useGrowingList(items.length);
  return (
    <>
      <ul onFocusIn={list.onFocusIn}>
        {items.slice(0, list.shown).map((item) => (
          <li key={item}>
            <button type="button">{item}</button>
          </li>
        ))}
      </ul>
      {list.shown < items.length ? <div ref={list.end} data-testid="end" /> : null}
    </>
  );
}

const items = (n: number, prefix = "app") => Array.from({ length: n }, (_, i) => `${prefix}-${i}`);
const built = () => screen.queryAllByRole("listitem").map((li) => li.textContent);
const flush = () => act(async () => {});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("useGrowingList", () => {
  it("builds the first batch, then another each time the end comes near", async () => {
    const edge = fakeIntersectionObserver(false);
    render(<List items={items(30)} />);
    await flush();
    expect(built()).toEqual(items(30).slice(0, GROWING_LIST_BATCH));
    expect(screen.getByTestId("end")).toBeTruthy();

    await act(async () => edge.setNear(true));
    // Still near after each batch (a tall window, or a fast scroll): batches follow one another.
    await waitFor(() => expect(built()).toEqual(items(30)));
    expect(screen.queryByTestId("end")).toBeNull();
    // Nothing keeps watching once everything is built.
    await waitFor(() => expect(edge.observers).toBe(0));
  });

  it("builds more when focus reaches the last item built, wherever the end is", async () => {
    fakeIntersectionObserver(false);
    render(<List items={items(30)} />);
    await flush();
    await act(async () => screen.getByRole("button", { name: "app-2" }).focus());
    expect(built()).toHaveLength(GROWING_LIST_BATCH);
    const last = `app-${GROWING_LIST_BATCH - 1}`;
    await act(async () => screen.getByRole("button", { name: last }).focus());
    expect(built()).toEqual(items(30).slice(0, 2 * GROWING_LIST_BATCH));
  });

  it("stops once the end is out of reach again", async () => {
    const edge = fakeIntersectionObserver(false);
    render(<List items={items(30)} />);
    await flush();
    await act(async () => {
      edge.setNear(true);
      edge.setNear(false);
    });
    await flush();
    expect(built()).toHaveLength(2 * GROWING_LIST_BATCH);
  });

  it.each([
    ["short lists", items(GROWING_LIST_BATCH), false],
    ["lists where nothing can notice the end", items(30), true],
  ])("builds everything at once for %s", async (_, list, withoutObserver) => {
    if (withoutObserver) vi.stubGlobal("IntersectionObserver", undefined);
    else fakeIntersectionObserver(false);
    render(<List items={list} />);
    await flush();
    expect(built()).toEqual(list);
  });

  it("keeps what it built when items are added at the front or removed", async () => {
    fakeIntersectionObserver(false);
    const first = items(30);
    const { rerender } = render(<List items={first} />);
    await flush();
    const added = ["new-app", ...first];
    rerender(<List items={added} />);
    await flush();
    expect(built()).toEqual(added.slice(0, GROWING_LIST_BATCH + 1));

    const fewer = first.slice(0, 3);
    rerender(<List items={fewer} />);
    await flush();
    expect(built()).toEqual(fewer);
    expect(screen.queryByTestId("end")).toBeNull();
  });
});
