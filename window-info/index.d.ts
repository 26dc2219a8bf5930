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
 * usable. Throws a TypeError unless sourceIds is an array of strings.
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
