// SPDX-License-Identifier: MIT
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Morvane
{
    // A path as the library takes it: zero-terminated 8-bit text in the system code page (the
    // ANSI code page on Windows, UTF-8 elsewhere). A path that would reach the host as another
    // name, or cut short, is refused before anything is sent.
    static class HostPath
    {
        internal static byte[] Encode(string path, string parameter)
        {
            if (path == null)
            {
                throw new ArgumentNullException(parameter);
            }
            if (path.IndexOf('\0') >= 0)
            {
                throw new ArgumentException(
                    "a path must not contain a NUL character: the library would see only the part before it",
                    parameter);
            }
            byte[] text = Environment.OSVersion.Platform == PlatformID.Win32NT
                ? InAnsiCodePage(path, parameter)
                : InUtf8(path, parameter);
            var terminated = new byte[text.Length + 1];
            Buffer.BlockCopy(text, 0, terminated, 0, text.Length);
            return terminated;
        }

        static readonly Encoding strictUtf8 = new UTF8Encoding(false, true);

        static byte[] InUtf8(string path, string parameter)
        {
            try
            {
                return strictUtf8.GetBytes(path);
            }
            catch (EncoderFallbackException)
            {
                throw Unrepresentable(path, "UTF-8", parameter);
            }
        }

        const uint CP_UTF8 = 65001;
        const uint WC_NO_BEST_FIT_CHARS = 0x400;
        const uint WC_ERR_INVALID_CHARS = 0x80;
        const uint MB_ERR_INVALID_CHARS = 0x8;

        // The conversion the Windows test dialog makes: no best fit, and the bytes must read
        // back as the same text.
        static byte[] InAnsiCodePage(string path, string parameter)
        {
            if (path.Length == 0)
            {
                return new byte[0];
            }
            uint codePage = GetACP();
            bool utf8 = codePage == CP_UTF8;
            // UTF-8 refuses the best-fit flag and the default-character report.
            uint flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
            int usedDefault = 0;
            int size = utf8
                ? WideCharToMultiByte(codePage, flags, path, path.Length, null, 0, IntPtr.Zero, IntPtr.Zero)
                : WideCharToMultiByte(codePage, flags, path, path.Length, null, 0, IntPtr.Zero, ref usedDefault);
            if (size <= 0 || usedDefault != 0)
            {
                throw Unrepresentable(path, "code page " + codePage, parameter);
            }
            var text = new byte[size];
            if (utf8)
            {
                WideCharToMultiByte(codePage, flags, path, path.Length, text, size, IntPtr.Zero, IntPtr.Zero);
            }
            else
            {
                WideCharToMultiByte(codePage, flags, path, path.Length, text, size, IntPtr.Zero, ref usedDefault);
            }
            var back = new char[path.Length + 1];
            int backLength = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, size, back, back.Length);
            if (usedDefault != 0 || backLength != path.Length || new string(back, 0, backLength) != path)
            {
                throw Unrepresentable(path, "code page " + codePage, parameter);
            }
            return text;
        }

        static ArgumentException Unrepresentable(string path, string codePage, string parameter)
        {
            return new ArgumentException(
                "the path \"" + path + "\" has a character that the system's " + codePage +
                    " cannot carry: the host would get another name, so nothing was sent",
                parameter);
        }

        [DllImport("kernel32.dll", ExactSpelling = true, CharSet = CharSet.Unicode)]
        static extern uint GetACP();

        [DllImport("kernel32.dll", ExactSpelling = true, CharSet = CharSet.Unicode)]
        static extern int WideCharToMultiByte(uint codePage, uint flags,
            [MarshalAs(UnmanagedType.LPWStr)] string wide, int wideLength, [Out] byte[] text,
            int size, IntPtr defaultChar, ref int usedDefaultChar);

        [DllImport("kernel32.dll", ExactSpelling = true, CharSet = CharSet.Unicode)]
        static extern int WideCharToMultiByte(uint codePage, uint flags,
            [MarshalAs(UnmanagedType.LPWStr)] string wide, int wideLength, [Out] byte[] text,
            int size, IntPtr defaultChar, IntPtr usedDefaultChar);

        [DllImport("kernel32.dll", ExactSpelling = true, CharSet = CharSet.Unicode)]
        static extern int MultiByteToWideChar(uint codePage, uint flags, [In] byte[] text,
            int size, [Out] char[] wide, int wideLength);
    }
}
