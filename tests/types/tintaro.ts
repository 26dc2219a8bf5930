// Typed use of tintaro as an application writes it; each @ts-expect-error
// line is a misuse the declarations must refuse.
import { pickColor, startTintaro, type PickOptions, type PickerOptions, type PickerEvent, type PickHandle } from 'tintaro';

type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
export const pickOptionKeys: Same<keyof PickOptions, 'showPreview' | 'showText' | 'previewSize' | 'magnifier'> = true;
export const pickerOptionKeys: Same<keyof PickerOptions, keyof PickOptions | 'onMouseMoveEnabled'> = true;
export const eventKeys: Same<keyof PickerEvent, 'event' | 'hex'> = true;

export async function eyedropper(onColor: (hex: string) => void): Promise<string> {
  const options: PickOptions = { showPreview: true, showText: true, previewSize: 60, magnifier: 8 };
  const picked: string | null = await pickColor(options, onColor);
  return picked ?? 'cancelled';
}

export const plain: Promise<string | null> = pickColor();
export const withNull: Promise<string | null> = pickColor(null, (hex) => { hex.toUpperCase(); });

export const handle: PickHandle | undefined = startTintaro(
  (event: PickerEvent) => {
    const kind: 'mouseMove' | 'mouseClick' = event.event;
    const hex: string = event.hex;
    return [kind, hex];
  },
  (error?: Error) => { if (error) error.message.trim(); },
  { onMouseMoveEnabled: true, showPreview: false, showText: false, previewSize: 40 },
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
  // @ts-expect-error a pick handle is opaque
  const n: number = handle;
  color.trim();
  n.toFixed();
}
