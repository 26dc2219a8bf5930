// A watch held with `using` (TypeScript 5.2 or later, @types/node): it is
// closed when the block ends. Checked by tsc -p tests/types/disposable.
import { watchWindows, watchForeground, type WindowWatch, type WindowChangeRecord } from 'velquist';

export function firstRecords(sourceIds: readonly string[], seen: WindowChangeRecord[]): void {
  using watch = watchWindows(sourceIds, (record) => { seen.push(record); });
  using foreground = watchForeground((record) => { if (record.window) seen.length = 0; });
  watch.close();
  foreground.close();
}

export const disposable: Disposable = watchWindows([], () => {});
export const closes: () => void = watchWindows([], () => {})[Symbol.dispose];
export function disposeOf(watch: WindowWatch): void {
  watch[Symbol.dispose]();
}

// @ts-expect-error a watch is disposed of at once, not awaited
export const asyncDisposable: AsyncDisposable = watchWindows([], () => {});
