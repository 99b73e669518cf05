#!/usr/bin/env python3
"""Whether a Varnel folder (the unpacked ZIP, or an install) runs on a PC
that has nothing but Windows: every DLL that varnel.exe, its plugins and its
QML modules import, followed recursively, lies beside varnel.exe or is one
of Windows' own. With --start (on Windows only) the folder's varnel.exe is
started as a user starts it, its window must appear, every module the
running process has loaded must come from the folder or from Windows, and
closing the window must end the process.

Usage: self_contained.py [--system-dir DIR] FOLDER
       self_contained.py --start FOLDER
--system-dir: where Windows' own DLLs are (default: %SystemRoot%\\System32;
on Linux, a Wine prefix's drive_c/windows/system32).
"""
import argparse
import os
import struct
import sys


def rva_to_offset(sections, rva):
    for virtual_address, virtual_size, raw_size, raw_offset in sections:
        if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
            return raw_offset + rva - virtual_address
    raise ValueError(f"address {rva:#x} is in no section")


def c_string(data, offset):
    return data[offset:data.index(b"\0", offset)].decode("ascii")


def imported_dlls(path):
    """The DLL names a PE file imports, plain and delay-loaded."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"MZ":
        raise ValueError(f"{path} is not a Windows program")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path} has no PE header")
    section_count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    sections = []
    for i in range(section_count):
        entry = optional + optional_size + 40 * i
        virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from("<IIII", data, entry + 8)
        sections.append((virtual_address, virtual_size, raw_size, raw_offset))

    names = []
    import_rva, import_size = struct.unpack_from("<II", data, directories + 8 * 1)
    if import_rva:
        entry = rva_to_offset(sections, import_rva)
        while True:
            name_rva, = struct.unpack_from("<I", data, entry + 12)
            if name_rva == 0:
                break
            names.append(c_string(data, rva_to_offset(sections, name_rva)))
            entry += 20
    delay_rva, delay_size = struct.unpack_from("<II", data, directories + 8 * 13)
    if delay_rva:
        entry = rva_to_offset(sections, delay_rva)
        while True:
            name_rva, = struct.unpack_from("<I", data, entry + 4)
            if name_rva == 0:
                break
            names.append(c_string(data, rva_to_offset(sections, name_rva)))
            entry += 32
    return names


def is_api_set(name):
    # Resolved by the loader to Windows' own DLLs; no file of that name exists.
    return name.lower().startswith(("api-ms-win-", "ext-ms-"))


def find_bin(folder):
    for root, _, files in os.walk(folder):
        if "varnel.exe" in files:
            return root
    sys.exit(f"self_contained: no varnel.exe in {folder}")


def check_imports(folder, system_dir):
    bin_dir = find_bin(folder)
    beside = {name.lower(): os.path.join(bin_dir, name) for name in os.listdir(bin_dir)}
    system = {name.lower() for name in os.listdir(system_dir)}
    # What is loaded: the program, and the plugins and QML modules' DLLs
    # that Qt loads from the folders beside it.
    pending = [os.path.join(bin_dir, "varnel.exe")]
    for root, _, files in os.walk(bin_dir):
        if root != bin_dir:
            pending += [os.path.join(root, f) for f in files if f.lower().endswith(".dll")]
    roots = len(pending)
    visited, missing, from_windows = set(), [], set()
    while pending:
        path = pending.pop()
        if path.lower() in visited:
            continue
        visited.add(path.lower())
        for name in imported_dlls(path):
            key = name.lower()
            if key in beside:
                pending.append(beside[key])
            elif key in system or is_api_set(key):
                from_windows.add(key)
            else:
                missing.append(f"{os.path.relpath(path, bin_dir)} imports {name}")
    print(f"-- {roots} programs, plugins and QML modules; {len(visited)} files followed in all; "
          f"{len(from_windows)} of Windows' own DLLs: {', '.join(sorted(from_windows))}")
    unused = sorted(k for k, p in beside.items() if k.endswith(".dll") and p.lower() not in visited)
    if unused:
        print(f"-- DLLs beside varnel.exe that nothing imports: {', '.join(unused)}")
    if missing:
        print("self_contained: FAIL: DLLs found neither beside varnel.exe nor in Windows:")
        print("\n".join("   " + m for m in missing))
        return False
    print(f"-- every import is beside varnel.exe or Windows' own ({system_dir})")
    return True


def start_and_close(folder):
    """Windows only: start varnel.exe, find its window, check what it loaded, close it."""
    import ctypes
    import subprocess
    import time
    from ctypes import wintypes

    user32 = ctypes.WinDLL("user32", use_last_error=True)
    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    psapi = ctypes.WinDLL("psapi", use_last_error=True)
    enum_proc = ctypes.WINFUNCTYPE(wintypes.BOOL, wintypes.HWND, wintypes.LPARAM)
    user32.EnumWindows.argtypes = [enum_proc, wintypes.LPARAM]
    user32.GetWindowThreadProcessId.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.DWORD)]
    user32.IsWindowVisible.argtypes = [wintypes.HWND]
    user32.GetWindowTextW.argtypes = [wintypes.HWND, wintypes.LPWSTR, ctypes.c_int]
    user32.GetWindowRect.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.RECT)]
    user32.PostMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
    kernel32.OpenProcess.restype = wintypes.HANDLE
    kernel32.OpenProcess.argtypes = [wintypes.DWORD, wintypes.BOOL, wintypes.DWORD]
    kernel32.CloseHandle.argtypes = [wintypes.HANDLE]
    psapi.EnumProcessModulesEx.argtypes = [wintypes.HANDLE, ctypes.POINTER(wintypes.HMODULE), wintypes.DWORD,
                                           ctypes.POINTER(wintypes.DWORD), wintypes.DWORD]
    psapi.GetModuleFileNameExW.argtypes = [wintypes.HANDLE, wintypes.HMODULE, wintypes.LPWSTR, wintypes.DWORD]
    bin_dir = os.path.realpath(find_bin(folder))
    windows_dir = os.path.realpath(os.environ["SystemRoot"])
    # Windows' own folders only on PATH, as on a PC with nothing installed:
    # a DLL the folder lacks is not found elsewhere on this machine. A DLL
    # not found then ends the start instead of showing a dialog.
    environment = dict(os.environ, PATH=os.pathsep.join([os.path.join(windows_dir, "System32"), windows_dir]))
    SEM_FAILCRITICALERRORS, SEM_NOGPFAULTERRORBOX = 0x0001, 0x0002
    kernel32.SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX)
    process = subprocess.Popen([os.path.join(bin_dir, "varnel.exe")], cwd=os.path.expanduser("~"), env=environment)

    found = []

    def visit(hwnd, _):
        pid = wintypes.DWORD()
        user32.GetWindowThreadProcessId(hwnd, ctypes.byref(pid))
        if pid.value == process.pid and user32.IsWindowVisible(hwnd):
            title = ctypes.create_unicode_buffer(256)
            user32.GetWindowTextW(hwnd, title, 256)
            if title.value == "Varnel":
                found.append(hwnd)
        return True

    deadline = time.monotonic() + 30
    callback = enum_proc(visit)
    while not found and time.monotonic() < deadline and process.poll() is None:
        user32.EnumWindows(callback, 0)
        time.sleep(0.2)
    if not found:
        process.kill()
        print(f"self_contained: FAIL: no Varnel window within 30 s (exit code {process.poll()})")
        return False
    rect = wintypes.RECT()
    user32.GetWindowRect(found[0], ctypes.byref(rect))
    print(f"-- the window \"Varnel\" is open: {rect.right - rect.left}x{rect.bottom - rect.top} "
          f"at {rect.left},{rect.top}")
    time.sleep(2)   # the QML modules and plugins load while the first frame is made

    allowed = [bin_dir, windows_dir,
               os.path.join(os.environ.get("ProgramData", r"C:\ProgramData"), "Microsoft", "Windows Defender"),
               os.path.join(os.environ.get("ProgramFiles", r"C:\Program Files"), "Windows Defender")]
    handle = kernel32.OpenProcess(0x0410, False, process.pid)  # query information, read memory
    modules = (wintypes.HMODULE * 1024)()
    needed = wintypes.DWORD()
    psapi.EnumProcessModulesEx(handle, modules, ctypes.sizeof(modules), ctypes.byref(needed), 3)
    outside = []
    count = needed.value // ctypes.sizeof(wintypes.HMODULE)
    for module in modules[:count]:
        name = ctypes.create_unicode_buffer(1024)
        psapi.GetModuleFileNameExW(handle, module, name, 1024)
        path = os.path.realpath(name.value)
        # The virus scanner's own DLL is put into every process by Windows.
        if not any(path.lower().startswith(place.lower() + os.sep) for place in allowed):
            outside.append(path)
    kernel32.CloseHandle(handle)
    print(f"-- the running varnel.exe has loaded {count} modules")

    WM_CLOSE = 0x0010
    user32.PostMessageW(found[0], WM_CLOSE, 0, 0)
    try:
        process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        process.kill()
        print("self_contained: FAIL: varnel.exe still runs 15 s after its window was closed")
        return False
    print(f"-- closed: varnel.exe ended with exit code {process.returncode}")
    if outside:
        print("self_contained: FAIL: modules loaded from outside the folder and Windows:")
        print("\n".join("   " + p for p in outside))
        return False
    return process.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--system-dir", default=os.path.join(os.environ.get("SystemRoot", r"C:\Windows"), "System32"))
    parser.add_argument("--start", action="store_true")
    options = parser.parse_args()
    ok = start_and_close(options.folder) if options.start else check_imports(options.folder, options.system_dir)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
