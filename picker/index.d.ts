// Type declarations for tintaro (module "tintaro"), 64-bit Windows only.

/** Options of a pick; every key is optional and strictly typed. */
export interface PickOptions {
  /** Show the preview window beside the cursor. Default true. */
  showPreview?: boolean;
  /** Show the color's number under the swatch. Default false: a square swatch. */
  showText?: boolean;
  /** Edge of the square swatch in logical pixels when showText is false; at least 10. Default 50. */
  previewSize?: number;
  /**
   * Zoom of the magnifier: a whole number from 2 to 16 shows the screen around
   * the cursor in the swatch, each pixel that many preview pixels wide, the
   * sampled one outlined. 0 (the default): the swatch shows the color.
   * Other values throw a RangeError (code "ERR_OUT_OF_RANGE"), non-numbers a TypeError
   * (code "ERR_INVALID_ARG_TYPE").
   */
  magnifier?: number;
  /**
   * Arrow keys move the cursor by one physical pixel (ten with Shift), within
   * the virtual screen; Enter or Space picks the pixel under the cursor, as a
   * button release does. Default false in startTintaro, true in pickColor.
   */
  keyboard?: boolean;
}

/** What pickColor uses of an AbortSignal; Node's and browsers' AbortSignal fit it. */
export interface PickAbortSignal {
  readonly aborted: boolean;
  readonly reason: unknown;
  addEventListener(type: 'abort', listener: () => void, options?: { once?: boolean }): void;
  removeEventListener(type: 'abort', listener: () => void): void;
}

/** Options of pickColor. */
export interface PickColorOptions extends PickOptions {
  /**
   * Ends the pick when it aborts; pickColor then rejects with signal.reason
   * (a DOMException named "AbortError" unless abort() was given one). An
   * already-aborted signal rejects at once and starts nothing.
   */
  signal?: PickAbortSignal;
}

/** Options of the native startTintaro. */
export interface PickerOptions extends PickOptions {
  /** Report every 100 ms sample as "mouseMove". Default false: only the click. */
  onMouseMoveEnabled?: boolean;
}

/** What the native listener receives. */
export interface PickerEvent {
  event: 'mouseMove' | 'mouseClick';
  /** The color under the cursor: six lowercase hex digits, red, green, blue ("1e90ff"). */
  hex: string;
}

declare const pickHandleBrand: unique symbol;
/** Opaque value that startTintaro returns for a started pick. */
export interface PickHandle {
  readonly [pickHandleBrand]: never;
}

/**
 * Runs one pick: a mask over the monitor under the cursor, a preview beside it.
 * Resolves with the clicked color ("rrggbb"), or null when Escape or
 * stopTintaro ended the pick. onMove, when given, receives the color under the
 * cursor every 100 ms. Rejects with the picker's Error (a PlatformError where a
 * Win32 call failed); with a TypeError (code "ERR_INVALID_ARG_TYPE") for bad
 * arguments or options, or a RangeError (code "ERR_OUT_OF_RANGE") for a
 * magnifier out of range; with an Error whose code is "ERR_TINTARO_BUSY"
 * while another pick of this process runs; with options.signal's reason when
 * it aborts; after the pick, with the first exception onMove threw.
 */
export function pickColor(options?: PickColorOptions | null, onMove?: (hex: string) => void): Promise<string | null>;

/** A rectangle in physical pixels of the virtual screen. */
export interface RegionRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A monitor as velquist's listMonitors gives it, with its device name. */
export interface RegionMonitor {
  bounds: RegionRect;
  workArea: RegionRect;
  /** The monitor's effective DPI (96 at 100 %). */
  dpi: number;
  /** dpi / 96. */
  scale: number;
  primary: boolean;
  /** The device name, as "\\.\DISPLAY1"; "" where the platform gives none. */
  name: string;
}

/** The window a click selected, in velquist's forms. */
export interface RegionWindow {
  /** "window:<handle>:0", for velquist's getWindows / watchWindows and a window capture. */
  sourceId: string;
  handle: number;
  title: string;
  className: string;
  /** The visible frame, as the screen copy showed it. */
  frame: RegionRect;
  /** The owning process; name is its executable's file name ("unknown" when it cannot be read). */
  owner: { pid: number; name: string };
}

/** What pickRegion selected. */
export interface RegionSelection {
  /** A drag's rectangle, a clicked window, or the monitor of a click on no window. */
  kind: 'region' | 'window' | 'monitor';
  /** What the recording should show, physical pixels of the virtual screen. */
  bounds: RegionRect;
  /** The monitor the selection lies on (a drag's: where it was pressed). */
  monitor: RegionMonitor;
  /** For kind 'window', else null. */
  window: RegionWindow | null;
}

/** Options of pickRegion; every key is optional and strictly typed. */
export interface RegionPickOptions {
  /**
   * Ends the pick when it aborts; pickRegion then rejects with signal.reason.
   * An already-aborted signal rejects at once and starts nothing.
   */
  signal?: PickAbortSignal;
  /**
   * Source ids ("window:<handle>:0", the forms velquist takes) of windows
   * not to offer. Anything but an array of such strings is a TypeError.
   */
  exclude?: readonly string[];
  /**
   * The pressed point and the moving corner snap to window frame and
   * monitor edges within this many logical pixels (at the press monitor's
   * DPI); 0 turns snapping off, Alt held during the drag too. Default 8. A
   * negative or non-finite value is a RangeError (code "ERR_OUT_OF_RANGE").
   */
  snap?: number;
  /**
   * width / height that a drag keeps. Absent: free. Zero, negative or
   * non-finite is a RangeError (code "ERR_OUT_OF_RANGE").
   */
  aspectRatio?: number;
  /**
   * Arrow keys move the cursor by one physical pixel (ten with Shift),
   * across monitors; Enter or Space presses, and the next one releases, at
   * the cursor. Default true.
   */
  keyboard?: boolean;
}

/**
 * Runs one region pick: the frozen screen dimmed over every monitor; a drag
 * selects a rectangle, a click a window or (on no window) the monitor.
 * Resolves with the selection, or null when Escape, the right button or
 * stopTintaro ended the pick. Rejects with the picker's Error (a
 * PlatformError where a Win32 call failed); with a TypeError (code
 * "ERR_INVALID_ARG_TYPE") or RangeError (code "ERR_OUT_OF_RANGE") naming a
 * bad option, before anything starts; with an Error whose code is
 * "ERR_TINTARO_BUSY" while another pick (of a color or a region) of this
 * process runs; with options.signal's reason when it aborts.
 */
export function pickRegion(options?: RegionPickOptions | null): Promise<RegionSelection | null>;

/**
 * The native function: starts a pick and returns at once, a PickHandle for a
 * started pick or undefined while another pick exists. The listener receives
 * each event; onDone runs once after the pick, with one Error only if the
 * picker could not run (a PlatformError where a Win32 call failed). A
 * wrong-typed option throws a TypeError (code "ERR_INVALID_ARG_TYPE"), a
 * magnifier out of range a RangeError (code "ERR_OUT_OF_RANGE"); a
 * PlatformError when the pick's event cannot be made.
 */
export function startTintaro(
  listener: (event: PickerEvent) => void,
  onDone: (error?: Error) => void,
  options?: PickerOptions | null,
): PickHandle | undefined;

/**
 * Ends the pick (of a color or of a region) that this environment (the main
 * thread, or a Worker) started, as Escape does: no click, onDone with no
 * argument (pickRegion resolves with null). Returns true, or false
 * when this environment has no pick (none started, already over, or from
 * inside onDone). Safe from the listener and before the mask is up.
 */
export function stopTintaro(): boolean;

/**
 * The Error of a Win32 call that failed: the message is "<call> failed (GetLastError
 * <n>)", `syscall` the call's name ("BitBlt", "CreateEventW", ...), `errno` its
 * GetLastError number.
 */
export interface PlatformError extends Error {
  code: 'ERR_TINTARO_PLATFORM';
  syscall: string;
  errno: number;
}

// Only the declarations marked export above are exported; without this, every
// top-level declaration of the file would be (pickHandleBrand among them).
export {};
