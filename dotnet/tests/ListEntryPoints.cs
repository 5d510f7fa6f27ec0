// SPDX-License-Identifier: MIT
// Prints the entry points that Morvane.dll declares for one kind of library, one a line:
//   mono ListEntryPoints.exe Morvane.dll decorated|plain
using System;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

static class ListEntryPoints
{
    static int Main(string[] arguments)
    {
        if (arguments.Length != 2 || (arguments[1] != "decorated" && arguments[1] != "plain"))
        {
            Console.Error.WriteLine("usage: ListEntryPoints.exe Morvane.dll decorated|plain");
            return 2;
        }
        var table = Assembly.LoadFrom(arguments[0]).GetType("Morvane.NativeMethods")
            .GetNestedType(arguments[1] == "decorated" ? "Stdcall32" : "Plain", BindingFlags.NonPublic);
        foreach (var name in table.GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                     .Select(method => method.GetCustomAttribute<DllImportAttribute>().EntryPoint)
                     .OrderBy(name => name, StringComparer.Ordinal))
        {
            Console.WriteLine(name);
        }
        return 0;
    }
}
