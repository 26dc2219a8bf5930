// Typed use of velquist as an application writes it; each @ts-expect-error
// line is a misuse the declarations must refuse.
import { getWindowInfo, getWindowInfoLists, enumerateMaximizeWindows, type WindowInfo } from 'velquist';

type RecordKey =
  | 'window_name' | 'id' | 'pos_x' | 'pos_y' | 'width' | 'height' | 'owner_name' | 'owner_pid'
  | 'type' | 'chrome_source_id' | 'is_maximize' | 'is_minimize' | 'is_visible';
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
export const exactlyTheThirteenKeys: Same<keyof WindowInfo, RecordKey> = true;
export const everyValueIsAString: Same<WindowInfo[keyof WindowInfo], string> = true;

export function windowBounds(sourceIds: readonly string[]): { id: string; left: number; width: number; maximized: boolean }[] {
  return getWindowInfo(sourceIds).map((record: WindowInfo) => ({
    id: record.chrome_source_id,
    left: Number(record.pos_x),
    width: Number(record.width),
    maximized: record.is_maximize === '1',
  }));
}

export const fromJson: WindowInfo[] | undefined = getWindowInfoLists(JSON.stringify(['window:132456:0']));
export const nothing: undefined = enumerateMaximizeWindows();

// @ts-expect-error the ids are an array, not JSON text
getWindowInfo('["window:132456:0"]');
// @ts-expect-error the ids are strings
getWindowInfo([132456]);
// @ts-expect-error the native function answers undefined when no id is usable
export const always: WindowInfo[] = getWindowInfoLists('[]');
// @ts-expect-error the values are strings
export const pid: number = getWindowInfo(['window:1:0'])[0].owner_pid;
// @ts-expect-error a record has no such key
export const title: string = getWindowInfo(['window:1:0'])[0].title;

// Window geometry: numbers and booleans, a record or null per id.
import { getWindows, listWindows, getForegroundWindow, listMonitors, type WindowDetails, type Rect, type Monitor } from 'velquist';

export function cropOf(window: WindowDetails): Rect {
  const { x, y, width, height } = window.frame;
  return { x: x + 0, y, width, height };
}
export const found: (WindowDetails | null)[] = getWindows(['window:132456:0']);
export const labels: string[] = listWindows().map((w) => `${w.title} (${w.owner.name}, pid ${w.owner.pid})`);
export const front: WindowDetails | null = getForegroundWindow();
export const scales: number[] = listMonitors().map((m: Monitor) => m.scale);
export const deviceNames: string[] = listMonitors().map((m: Monitor) => m.name);
export const frontScale: number | undefined = front?.monitor?.scale;

// @ts-expect-error an id may name no window: the element can be null
export const sure: WindowDetails = getWindows(['window:1:0'])[0];
// @ts-expect-error the monitor may be unknown
export const dpi: number = listWindows()[0].monitor.dpi;
// @ts-expect-error the states are booleans
export const zoomed: string = listWindows()[0].maximized;
// @ts-expect-error the ids are strings
getWindows([132456]);

// Watches: records of changes, a watch to close.
import { watchWindows, watchForeground, type WindowChangeRecord, type WindowChange, type WindowWatch } from 'velquist';

export const following: WindowWatch = watchWindows(['window:132456:0'], (record: WindowChangeRecord) => {
  const moved: boolean = record.changes.includes('moved');
  const frame: Rect | undefined = record.window?.frame;
  if (record.changes.includes('closed')) following.close();
  return moved && frame !== undefined;
}, { signal: { aborted: false, addEventListener() {}, removeEventListener() {} } });
export const titles: string[] = [];
export const inFront: WindowWatch = watchForeground(({ window }) => { titles.push(window?.title ?? 'nothing in front'); });
inFront.close();

// @ts-expect-error a closed window has no record: window can be null
watchWindows(['window:1:0'], (record) => record.window.bounds);
// @ts-expect-error there is no such change
export const renamed: WindowChange = 'renamed';
// @ts-expect-error the ids are strings
watchWindows([132456], () => {});
// @ts-expect-error a foreground record has no source id of its own
watchForeground((record) => record.sourceId);

// A failed platform call: the package's code, the call and its GetLastError number.
import { type PlatformError } from 'velquist';

export function describeFailure(error: PlatformError): string {
  const { syscall, errno }: { syscall: string; errno: number } = error;
  return `${error.code}: ${syscall} (${errno})`;
}
// @ts-expect-error the code is velquist's own
export const otherCode: PlatformError['code'] = 'ERR_TINTARO_PLATFORM';
