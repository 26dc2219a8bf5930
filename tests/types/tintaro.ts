// Typed use of tintaro as an application writes it; each @ts-expect-error
// line is a misuse the declarations must refuse.
import {
  pickColor, pickRegion, startTintaro, stopTintaro,
  type PickOptions, type PickColorOptions, type PickerOptions, type PickerEvent, type PickHandle,
  type RegionSelection, type RegionPickOptions, type RegionMonitor, type RegionWindow,
} from 'tintaro';
// @ts-expect-error the handle's brand is not exported (node has no such export)
import { pickHandleBrand } from 'tintaro';

type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
export const pickOptionKeys: Same<keyof PickOptions, 'showPreview' | 'showText' | 'previewSize' | 'keyboard' | 'magnifier'> = true;
export const pickColorOptionKeys: Same<keyof PickColorOptions, keyof PickOptions | 'signal'> = true;
export const pickerOptionKeys: Same<keyof PickerOptions, keyof PickOptions | 'onMouseMoveEnabled'> = true;
export const eventKeys: Same<keyof PickerEvent, 'event' | 'hex'> = true;

export async function eyedropper(onColor: (hex: string) => void): Promise<string> {
  const options: PickOptions = { showPreview: true, showText: true, previewSize: 60, magnifier: 8 };
  const picked: string | null = await pickColor(options, onColor);
  return picked ?? 'cancelled';
}

export const plain: Promise<string | null> = pickColor();

// Node's global AbortController as @types/node declares it (this example is
// checked without Node's types).
declare class AbortController {
  readonly signal: {
    readonly aborted: boolean;
    readonly reason: any;
    addEventListener(type: 'abort', listener: (this: unknown, event: unknown) => any,
      options?: boolean | { once?: boolean; passive?: boolean }): void;
    removeEventListener(type: 'abort', listener: (this: unknown, event: unknown) => any): void;
  };
  abort(reason?: any): void;
}

// A second press of the app's hotkey ends the pick.
export function pickUntilHotkey(onHotkey: (handler: () => void) => void): Promise<string | null> {
  const controller = new AbortController();
  onHotkey(() => controller.abort());
  return pickColor({ signal: controller.signal, keyboard: false });
}

export const stopped: boolean = stopTintaro();
export const withNull: Promise<string | null> = pickColor(null, (hex) => { hex.toUpperCase(); });

export const handle: PickHandle | undefined = startTintaro(
  (event: PickerEvent) => {
    const kind: 'mouseMove' | 'mouseClick' = event.event;
    const hex: string = event.hex;
    return [kind, hex];
  },
  (error?: Error) => { if (error) error.message.trim(); },
  { onMouseMoveEnabled: true, showPreview: false, showText: false, previewSize: 40, keyboard: true },
);

export async function misuse(): Promise<void> {
  // @ts-expect-error Escape resolves with null
  const color: string = await pickColor();
  // @ts-expect-error previewSize is a number
  pickColor({ previewSize: '50' });
  // @ts-expect-error magnifier is a number
  pickColor({ magnifier: '8' });
  // @ts-expect-error showText is a boolean
  pickColor({ showText: 1 });
  // @ts-expect-error mouse moves are asked for by giving onMove
  pickColor({ onMouseMoveEnabled: true });
  // @ts-expect-error there is no such option
  pickColor({ size: 50 });
  // @ts-expect-error onMove receives the color text
  pickColor({}, (event: PickerEvent) => event);
  // @ts-expect-error the listener's event has no such kind
  startTintaro((event) => event.event === 'mouseDown', () => {});
  // @ts-expect-error keyboard is a boolean
  pickColor({ keyboard: 'on' });
  // @ts-expect-error the signal is an AbortSignal
  pickColor({ signal: true });
  // @ts-expect-error a signal is pickColor's: startTintaro is ended by stopTintaro
  startTintaro(() => {}, () => {}, { signal: new AbortController().signal });
  // @ts-expect-error stopTintaro takes no pick handle
  stopTintaro(handle);
  // @ts-expect-error a pick handle is opaque
  const n: number = handle;
  color.trim();
  n.toFixed();
}

// A failed platform call: the package's code, the call and its GetLastError number.
import { type PlatformError } from 'tintaro';

export function failedCall(error: PlatformError): string {
  const { syscall, errno }: { syscall: string; errno: number } = error;
  return `${error.code}: ${syscall} (${errno})`;
}
// @ts-expect-error the code is tintaro's own
export const otherCode: PlatformError['code'] = 'ERR_VELQUIST_PLATFORM';

export const regionKeys: Same<keyof RegionSelection, 'kind' | 'bounds' | 'monitor' | 'window'> = true;
export const regionOptionKeys: Same<keyof RegionPickOptions, 'signal' | 'exclude' | 'snap' | 'aspectRatio' | 'keyboard'> = true;

// What a recorder does with the selection: a window's source id, or the
// screen and the crop rectangle relative to its monitor.
export async function chooseWhatToRecord(exclude: string[]): Promise<string> {
  const selection: RegionSelection | null = await pickRegion({ exclude, snap: 12, aspectRatio: 16 / 9 });
  if (selection === null) return 'cancelled';
  const monitor: RegionMonitor = selection.monitor;
  if (selection.kind === 'window' && selection.window !== null) {
    const window: RegionWindow = selection.window;
    return `${window.sourceId} of ${window.owner.name} (${window.owner.pid}) ${window.frame.width}x${window.frame.height}`;
  }
  const crop = { x: selection.bounds.x - monitor.bounds.x, y: selection.bounds.y - monitor.bounds.y };
  return `${monitor.name} at ${monitor.scale}: ${crop.x},${crop.y} ${selection.bounds.width}x${selection.bounds.height}`;
}

export const regionWithNull: Promise<RegionSelection | null> = pickRegion(null);

export async function regionMisuse(): Promise<void> {
  // @ts-expect-error a cancelled pick resolves with null
  const selected: RegionSelection = await pickRegion();
  // @ts-expect-error snap is a number
  await pickRegion({ snap: '8' });
  // @ts-expect-error exclude is an array of source ids
  await pickRegion({ exclude: 'window:1:0' });
  // @ts-expect-error the window may be null
  const id: string = selected.window.sourceId;
  // @ts-expect-error kind is one of three
  const kind: 'area' = selected.kind;
  void id;
  void kind;
}
