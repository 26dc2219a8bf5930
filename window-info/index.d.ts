// Type declarations for velquist (module "systemRecord"), 64-bit Windows only.

/**
 * One window, described for the desktop-capture source id it was made from.
 * Every value is a string; the keys come in this order.
 */
export interface WindowInfo {
  /** Always "". */
  window_name: string;
  /** Always "1". */
  id: string;
  /** Left edge of the window rectangle in screen pixels, six decimals ("-8.000000"). */
  pos_x: string;
  /** Top edge, as pos_x. */
  pos_y: string;
  /** Width of the window rectangle, six decimals. */
  width: string;
  /** Height of the window rectangle, six decimals. */
  height: string;
  /** File name of the owning executable ("Code.exe"), or "unknown" when it cannot be read. */
  owner_name: string;
  /** Id of the owning process in decimal; "0" when the handle names no window. */
  owner_pid: string;
  /** Always "0". */
  type: string;
  /** The source id this record was made from. */
  chrome_source_id: string;
  /** "1" when the window is maximized, else "0". */
  is_maximize: string;
  /** "1" when the window is minimized, else "0". */
  is_minimize: string;
  /** "1" when the window is visible, else "0". */
  is_visible: string;
}

/**
 * Describes the windows behind desktop-capture source ids ("window:<handle>:<n>").
 * Returns one record per usable id (three ':'-separated fields, the middle one the
 * window handle in decimal), in the order of the ids; an empty array when none is
 * usable. Throws a TypeError (code "ERR_INVALID_ARG_TYPE") unless sourceIds is an array of
 * strings.
 */
export function getWindowInfo(sourceIds: readonly string[]): WindowInfo[];

/**
 * The native function: takes the JSON text of a list of ids (the argument is
 * converted to a string and parsed as one JSON value) and returns the records
 * with the last usable id first, or undefined when no id is usable. Throws an
 * Error with the JSON library's message for text that is not a list of strings.
 */
export function getWindowInfoLists(sourceIdsJson: string): WindowInfo[] | undefined;

/** The native function; does nothing and returns undefined. */
export function enumerateMaximizeWindows(): undefined;


/** A rectangle in physical pixels of the virtual screen. */
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** One monitor, in physical pixels. */
export interface Monitor {
  /** The whole monitor. */
  bounds: Rect;
  /** The monitor less taskbars and docked toolbars. */
  workArea: Rect;
  /** Effective DPI (96 at 100 %); 96 where it cannot be read. */
  dpi: number;
  /** dpi / 96: 1.5 at 150 %. */
  scale: number;
  primary: boolean;
  /**
   * The device name (MONITORINFOEXW.szDevice), as \\.\DISPLAY1, by which an
   * app matches the monitor with a screen capture source; "" when it is empty.
   */
  name: string;
}

/**
 * One window, in physical pixels whatever the host process's DPI awareness.
 * A platform call that fails leaves its field at the fallback named here; a
 * window is never an error.
 */
export interface WindowDetails {
  /** The source id exactly as given; "window:<handle>:0" from listWindows and getForegroundWindow. */
  sourceId: string;
  /** The window handle, as the source id gives it (a short form stays short). */
  handle: number;
  /** The window's text, UTF-8; "" when it has none or it cannot be read. */
  title: string;
  /** The window class name; "" when it cannot be read. */
  className: string;
  /** The window rectangle, invisible resize borders included; all zeros when it cannot be read. */
  bounds: Rect;
  /** The visible frame (the window manager's extended frame bounds): crop to this. Equal to bounds where there is none. */
  frame: Rect;
  /**
   * The rectangle the window has when neither minimized nor maximized, in screen coordinates.
   * Equal to bounds when the placement cannot be read, and for a minimized or maximized
   * window whose placement gives its current rectangle (Wine does for windows of other
   * processes: Wine 8 for minimized ones, Wine 10 for both).
   */
  restored: Rect;
  maximized: boolean;
  minimized: boolean;
  visible: boolean;
  /** Hidden by the window manager (as windows of other virtual desktops are); false when it cannot be read. */
  cloaked: boolean;
  /** The monitor that holds most of the window (of its restored rectangle while minimized); null when it cannot be read. */
  monitor: Monitor | null;
  /** The owning process: its id and executable file name, "unknown" when it cannot be read. */
  owner: { pid: number; name: string };
}

/**
 * For each id, in the order given: the window's details, or null for an id that names
 * no window (not three ':'-separated fields, or a handle that is no window). The handle
 * is taken as user32 takes it: its low 32 bits, and a uniqueness count (the upper 16 of
 * them) of 0 or 0xFFFF names the window in the slot the lower 16 bits give. Throws a
 * TypeError (code "ERR_INVALID_ARG_TYPE") unless sourceIds is an array of strings. Never
 * sends a message to a window.
 */
export function getWindows(sourceIds: readonly string[]): (WindowDetails | null)[];

/**
 * The windows a recorder can offer, front to back: top-level, visible, not cloaked,
 * with a title, not tool windows unless they ask for a taskbar button; minimized ones
 * included (flagged).
 */
export function listWindows(): WindowDetails[];

/** The window in front, or null when there is none. */
export function getForegroundWindow(): WindowDetails | null;

/** The monitors, in physical pixels, as the platform enumerates them. */
export function listMonitors(): Monitor[];

/** What changed since the last record of a window; listed in this order. */
export type WindowChange =
  | 'moved' | 'resized' | 'minimized' | 'maximized' | 'restored' | 'shown' | 'hidden'
  | 'title' | 'cloaked' | 'uncloaked' | 'closed';

/** A record of watchWindows. */
export interface WindowChangeRecord {
  /** The source id exactly as given to watchWindows. */
  sourceId: string;
  /**
   * What changed since the last record of this window (the records of one window are
   * merged while the script has not taken them). "closed" comes last, in the window's
   * last record. Minimizing and restoring from minimized say "minimized" / "restored",
   * not "moved" or "resized".
   */
  changes: WindowChange[];
  /** The window as getWindows reads it after the change; null once it has closed. */
  window: WindowDetails | null;
}

/** A record of watchForeground. */
export interface ForegroundRecord {
  /** The new foreground window as getWindows reads it; null when there is none or it is gone. */
  window: WindowDetails | null;
}

/** What a watch uses of an AbortSignal; Node's and browsers' AbortSignal fit it. */
export interface WatchAbortSignal {
  readonly aborted: boolean;
  addEventListener(type: 'abort', listener: () => void, options?: { once?: boolean }): void;
  removeEventListener(type: 'abort', listener: () => void): void;
}

export interface WatchOptions {
  /**
   * Closes the watch when it aborts; an aborted signal gives a watch that has ended. Any
   * object of this shape is taken; the watch removes its listener when it ends.
   */
  signal?: WatchAbortSignal;
}

/**
 * `[Symbol.dispose](): void` where the compiler knows `Symbol.dispose` (TypeScript 5.2 or
 * later with the `esnext.disposable` lib or `@types/node`), so that `using` takes a watch;
 * nothing where it does not, so that the declarations load without either.
 */
type DisposeWhereKnown = SymbolConstructor extends { readonly dispose: infer D }
  ? D extends symbol ? { [K in D]: () => void } : {}
  : {};

/**
 * An open watch. It keeps the process alive until it is closed, or until every window
 * it follows has closed (a watch that ends so lets go of its signal too). The object also
 * has `[Symbol.dispose]` (`Symbol.for('nodejs.dispose')` on Node versions without
 * `Symbol.dispose`), which closes it: `using watch = watchWindows(...)`.
 */
export interface WindowWatch extends DisposeWhereKnown {
  /** Ends the watch: no record reaches the listener after it returns. Idempotent; works inside the listener. */
  close(): void;
}

/**
 * Follows the windows the source ids name (every form getWindows takes; a short form of a
 * handle follows the window it named when the watch opened): the listener gets
 * a record each time one of them changes, pushed by the window manager's events (no
 * polling). An id that names no window gets one "closed" record at once. Throws a
 * TypeError naming the bad argument (code "ERR_INVALID_ARG_TYPE"); a PlatformError when the
 * platform refuses the event hooks.
 */
export function watchWindows(
  sourceIds: readonly string[],
  listener: (record: WindowChangeRecord) => void,
  options?: WatchOptions,
): WindowWatch;

/** The listener gets a record each time the foreground window changes. */
export function watchForeground(listener: (record: ForegroundRecord) => void, options?: WatchOptions): WindowWatch;

/**
 * The Error of a Win32 call that failed (the watches' event hooks): the message is
 * "<call> failed (GetLastError <n>)", `syscall` the call's name, `errno` its GetLastError
 * number. Errors of bad arguments are TypeErrors of code "ERR_INVALID_ARG_TYPE", as
 * Node's own.
 */
export interface PlatformError extends Error {
  code: 'ERR_VELQUIST_PLATFORM';
  syscall: string;
  errno: number;
}

// Only the declarations marked export above are exported; without this, every
// top-level declaration of the file would be (DisposeWhereKnown among them).
export {};
