/*
 * Runs PosixDosFiles against a fresh temporary directory and checks the DOS answers on one side
 * and the state of the host's files on the other. Paths go in as a drive, a flag and components;
 * opens and creates give handles that the later calls take, and failures come back as a DosCode
 * or, for printers, as a critical condition. Fake and real printer ports stand behind the device
 * names. Tests that change the umask put the old one back at their end, since it belongs to the
 * whole process.
 */
#include "host/dos/posix_dos_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "host/printer/printer_port.hpp"
#include "support/fake_printer.hpp"
#include "support/temp_directory.hpp"

namespace zentu::host {
namespace {

// With false the components start from the current directory, here the one given to PosixDosFiles;
// the paths built with true, such as the one to /proc/self/status, start from the root.
DosPath here(std::vector<std::string> components) {
    return {'C', false, std::move(components)};
}

// Collects text in pieces of at most 7 bytes. A failed read ends the loop just as the end of the
// file does, so a failure shows up in the caller's comparison as missing text.
std::string read_all(DosFiles& files, DosHandle handle) {
    std::string text;
    char buffer[7];
    for (;;) {
        const auto got = files.read(handle, buffer);
        if (!got.ok() || got.value == 0) return text;
        text.append(buffer, got.value);
    }
}

TEST(PosixDosFiles, NamesResolveExactlyThenWithoutCase) {
    fakes::TempDirectory dir;
    PosixDosFiles files(dir.path().string());
    dir.write("Doc.Tmp", "mixed");
    std::filesystem::create_directory(dir / "Sub");
    dir.write("Sub/inner.txt", "inner");
    // Only Doc.Tmp exists so far, so this open has to fall back on a match without case.
    auto opened = files.open(here({"DOC.TMP"}), DosAccess::read);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(read_all(files, opened.value), "mixed");
    files.close(opened.value);
    dir.write("DOC.TMP", "upper");
    // Now both spellings exist side by side, and the exact one wins. This needs a host file system
    // that tells case apart.
    opened = files.open(here({"DOC.TMP"}), DosAccess::read);
    EXPECT_EQ(read_all(files, opened.value), "upper");
    files.close(opened.value);
    // The fallback works on directories too: sub finds Sub, and INNER.TXT then finds inner.txt
    // inside it.
    opened = files.open(here({"sub", "INNER.TXT"}), DosAccess::read);
    EXPECT_EQ(read_all(files, opened.value), "inner");
    files.close(opened.value);

    // The code tells which part of the path failed: a missing last name is file_not_found, while a
    // missing directory, a file used as a directory or a drive other than C is path_not_found.
    EXPECT_EQ(files.open(here({"missing"}), DosAccess::read).status.code, DosCode::file_not_found);
    EXPECT_EQ(files.open(here({"nodir", "x"}), DosAccess::read).status.code,
              DosCode::path_not_found);
    EXPECT_EQ(files.open(here({"Doc.Tmp", "x"}), DosAccess::read).status.code,
              DosCode::path_not_found);
    EXPECT_EQ(files.open({'D', true, {"x"}}, DosAccess::read).status.code, DosCode::path_not_found);

    // The single DOS byte 0x82 has to arrive in the host's name as the two UTF-8 bytes of é, 0xC3
    // 0xA9.
    const auto made = files.create(here({"New.\x82"}));
    ASSERT_TRUE(made.ok());
    files.close(made.value);
    EXPECT_TRUE(dir.exists("New.\xc3\xa9"));
}

TEST(PosixDosFiles, DirectoriesReadOnlyFilesAndDevices) {
    fakes::TempDirectory dir;
    PosixDosFiles files(dir.path().string());
    std::filesystem::create_directory(dir / "sub");
    dir.write("ro.txt", "ro");
    dir.make_read_only("ro.txt");
    for (auto access : {DosAccess::read, DosAccess::write, DosAccess::read_write}) {
        // POSIX would let a directory be opened for reading, so the refusal has to be made on
        // purpose for that access.
        EXPECT_EQ(files.open(here({"sub"}), access).status.code, DosCode::access_denied);
    }
    EXPECT_EQ(files.open(here({"ro.txt"}), DosAccess::write).status.code, DosCode::access_denied);
    EXPECT_EQ(files.open(here({"ro.txt"}), DosAccess::read_write).status.code,
              DosCode::access_denied);
    const auto reading = files.open(here({"ro.txt"}), DosAccess::read);
    ASSERT_TRUE(reading.ok());
    files.close(reading.value);
    // POSIX asks for write permission on the directory, not on the file, before an unlink. The
    // host would therefore delete ro.txt, and the DOS rule has to be kept above it.
    EXPECT_EQ(files.remove(here({"ro.txt"})).code, DosCode::access_denied);
    EXPECT_EQ(files.remove(here({"sub"})).code, DosCode::access_denied);
    EXPECT_TRUE(dir.exists("ro.txt"));

    // A device name counts with any case and in spite of an extension, so nul.txt opens the null
    // device and makes no file.
    const auto nul = files.open(here({"nul.txt"}), DosAccess::write);
    ASSERT_TRUE(nul.ok());
    EXPECT_TRUE(files.device_info(nul.value).value.character_device);
    files.close(nul.value);
    EXPECT_EQ(files.create(here({"NUL"})).status.code, DosCode::access_denied);
    EXPECT_EQ(files.remove(here({"CON"})).code, DosCode::access_denied);
    // This instance was given no printers. The open then fails with a critical condition, which
    // callers have to look for beside the plain code.
    const auto printer = files.open(here({"PRN"}), DosAccess::write);
    ASSERT_TRUE(printer.status.critical.has_value());
    EXPECT_EQ(*printer.status.critical, (CriticalCondition{critical::unknown_unit, false}));
    EXPECT_FALSE(dir.exists("NUL"));
    EXPECT_FALSE(dir.exists("PRN"));
}

TEST(PosixDosFiles, PrinterNamesReachTheirPorts) {
    fakes::TempDirectory dir;
    std::filesystem::create_directory(dir / "sub");
    // The printers live through all the rows and gather their text, so the rows are not
    // independent: what a row expects depends on the ones before it.
    std::array<fakes::FakePrinter, 3> printers;
    PosixDosFiles files(dir.path().string(), {&printers[0], &printers[1], &printers[2]});
    struct Row {
        std::vector<std::string> components;
        std::size_t port;  ///< 0 for LPT1
    };
    // PRN and LPT1 are two names for the first port. Case, an extension and a leading directory
    // make no difference to which port a name reaches.
    const std::vector<Row> rows = {
        {{"PRN"}, 0},  {{"prn.txt"}, 0},     {{"LPT1"}, 0},     {{"lpt2.doc"}, 1},
        {{"Lpt2"}, 1}, {{"sub", "LPT3"}, 2}, {{"lpt3.TXT"}, 2},
    };
    for (const auto& row : rows) {
        const std::string& name = row.components.back();
        std::array<std::string, 3> before;
        // Snapshot for the comparison after the write. The first row leaves "PRN" in printer 0, so
        // the second expects "PRNprn.txt" there and no change in the other two.
        for (std::size_t i = 0; i < 3; ++i) before[i] = printers[i].received;

        // An open for reading and writing, as the presence probe makes, sends nothing.
        const auto probe = files.open(here(row.components), DosAccess::read_write);
        ASSERT_TRUE(probe.ok()) << name;
        const auto info = files.device_info(probe.value);
        EXPECT_TRUE(info.ok() && info.value.character_device && !info.value.console) << name;
        EXPECT_TRUE(files.set_raw_mode(probe.value).ok()) << name;
        // A printer has no position; the seek succeeds and answers 0 even from the end.
        EXPECT_EQ(files.seek(probe.value, 0, DosFiles::SeekFrom::end).value, 0) << name;
        EXPECT_TRUE(files.close(probe.value).ok()) << name;
        EXPECT_EQ(files.close(probe.value).code, DosCode::invalid_handle) << name;
        for (const auto& printer : printers) EXPECT_EQ(printer.sends, 0) << name;

        const auto output = files.open(here(row.components), DosAccess::write);
        ASSERT_TRUE(output.ok()) << name;
        // Truncating a printer is accepted and does nothing that shows, so a program that cuts its
        // output file before writing can be pointed at a port.
        EXPECT_TRUE(files.truncate(output.value).ok()) << name;
        EXPECT_EQ(files.write(output.value, name).value, name.size()) << name;
        char buffer[4];
        // The handle was opened for writing only, so reading from it is refused.
        EXPECT_EQ(files.read(output.value, buffer).status.code, DosCode::access_denied) << name;
        EXPECT_TRUE(files.close(output.value).ok()) << name;
        for (std::size_t i = 0; i < 3; ++i) {
            // Only the port of this row may have grown, and by exactly the bytes written.
            EXPECT_EQ(printers[i].received, i == row.port ? before[i] + name : before[i]) << name;
        }
        // Back to zero, or the next row's check that its probe sends nothing would count this
        // row's write.
        for (auto& printer : printers) printer.sends = 0;

        // With a printer present, an open for reading only is plainly refused. On a port without
        // one the same open is a critical condition instead.
        EXPECT_EQ(files.open(here(row.components), DosAccess::read).status.code,
                  DosCode::access_denied)
            << name;
        // To the calls that deal in files a printer name is no file: it has no identity, cannot be
        // created or removed, and a search does not list it.
        EXPECT_EQ(files.identity(here(row.components)).status.code, DosCode::file_not_found);
        EXPECT_EQ(files.create(here(row.components)).status.code, DosCode::access_denied) << name;
        EXPECT_EQ(files.remove(here(row.components)).code, DosCode::access_denied) << name;
        DosSearch search;
        EXPECT_EQ(files.find_first(here(row.components), search).status.code,
                  DosCode::no_more_files)
            << name;
    }
    dir.write("doc.tmp", "converted");
    // The refusal has to come before anything moves: the source keeps its name and text, and no
    // host file called lpt2.doc appears.
    EXPECT_EQ(files.rename(here({"doc.tmp"}), here({"lpt2.doc"})).code, DosCode::access_denied);
    EXPECT_EQ(dir.read("doc.tmp"), "converted");
    for (const std::string name : {"PRN", "prn.txt", "LPT1", "lpt2.doc", "sub/LPT3"}) {
        EXPECT_FALSE(dir.exists(name)) << name;
    }

    // Two handles on one port at once, each with its own number.
    const auto first = files.open(here({"PRN"}), DosAccess::write);
    const auto second = files.open(here({"LPT1"}), DosAccess::write);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.value, second.value);
    files.write(second.value, "2");
    files.close(second.value);
    files.write(first.value, "1");
    files.close(first.value);
    // The bytes arrive in the order of the writes, not of the opens: "2" from the second handle,
    // then "1" from the first, which still works after the other one is closed.
    EXPECT_EQ(printers[0].received.substr(printers[0].received.size() - 2), "21");
}

TEST(PosixDosFiles, PrinterFailuresAreCriticalConditionsOfACharacterDevice) {
    struct Row {
        PrinterStatus status;
        std::uint8_t critical_code;
    };
    // The mapping is not one to one: unit_unknown and unavailable both come out as an unknown
    // unit.
    const std::vector<Row> rows = {
        {PrinterStatus::out_of_paper, critical::out_of_paper},
        {PrinterStatus::write_fault, critical::write_fault},
        {PrinterStatus::not_ready, critical::not_ready},
        {PrinterStatus::unit_unknown, critical::unknown_unit},
        {PrinterStatus::unavailable, critical::unknown_unit},
        {PrinterStatus::other_failure, critical::general_failure},
    };
    for (const auto& row : rows) {
        fakes::FakePrinter printer;
        // The first send goes through and the second fails, so one handle shows both a good write
        // and a bad one.
        printer.fail_from_send(2, row.status);
        PosixDosFiles files({}, {&printer, nullptr, nullptr});
        const auto handle = files.open(here({"PRN"}), DosAccess::write);
        ASSERT_TRUE(handle.ok());
        EXPECT_TRUE(files.write(handle.value, "ok").ok());
        const auto failed = files.write(handle.value, "lost");
        ASSERT_TRUE(failed.status.critical.has_value()) << static_cast<int>(row.status);
        EXPECT_EQ(*failed.status.critical, (CriticalCondition{row.critical_code, false}));
        EXPECT_EQ(failed.value, 0u);
        // A failed write leaves the handle open; it can still be closed, and the earlier "ok"
        // stays printed.
        EXPECT_TRUE(files.close(handle.value).ok());
        EXPECT_EQ(printer.received, "ok");
    }
}

TEST(PosixDosFiles, PortWithoutPrinterIsAnUnknownUnitAtTheOpen) {
    fakes::TempDirectory dir;
    NoPrinter absent;
    PrinterPort unconfigured{PrinterTarget{}};
    // Three ways for a port to have no printer: a null pointer, a NoPrinter and a PrinterPort
    // without a target. The second instance gets no ports at all, and the answers have to be the
    // same.
    PosixDosFiles files(dir.path().string(), {nullptr, &absent, &unconfigured});
    PosixDosFiles without_printers(dir.path().string());
    for (const std::string name : {"PRN", "lpt1.txt", "LPT2", "lpt3.doc"}) {
        // The missing printer is reported before the access is judged: even an open for reading
        // gets the critical condition, not access_denied.
        for (auto access : {DosAccess::read, DosAccess::write, DosAccess::read_write}) {
            for (DosFiles* host :
                 {static_cast<DosFiles*>(&files), static_cast<DosFiles*>(&without_printers)}) {
                const auto opened = host->open(here({name}), access);
                ASSERT_TRUE(opened.status.critical.has_value()) << name;
                EXPECT_EQ(*opened.status.critical,
                          (CriticalCondition{critical::unknown_unit, false}))
                    << name;
            }
        }
        EXPECT_FALSE(dir.exists(name)) << name;
    }
}

TEST(PosixDosFiles, PrinterPortOpensAtTheFirstByteAndOutlivesItsHandles) {
    fakes::TempDirectory dir;
    PrinterPort port{{PrinterTarget::Kind::path, (dir / "printed").string()}};
    PosixDosFiles files(dir.path().string(), {nullptr, &port, nullptr});
    const auto probe = files.open(here({"LPT2"}), DosAccess::read_write);
    ASSERT_TRUE(probe.ok());
    files.close(probe.value);
    EXPECT_FALSE(dir.exists("printed"));  // a probe starts no print job

    auto handle = files.open(here({"lpt2.txt"}), DosAccess::write);
    files.write(handle.value, "one ");
    files.close(handle.value);
    // The port keeps its target open past the handle's close: the next bytes follow the file.
    std::filesystem::rename(dir / "printed", dir / "moved");
    // The port still holds the renamed file, so "two" lands in moved behind "one ". Had the port
    // opened its path again, a new printed would have appeared and moved would have stopped at
    // "one ".
    handle = files.open(here({"LPT2"}), DosAccess::write);
    files.write(handle.value, "two");
    files.close(handle.value);
    // Closing the port, unlike closing a handle, lets go of the target and reports how that went;
    // the text is compared only after it.
    EXPECT_EQ(port.close(), PrinterStatus::ok);
    EXPECT_EQ(dir.read("moved"), "one two");
    EXPECT_FALSE(dir.exists("printed"));
}

TEST(PosixDosFiles, CreateAndRenameNeverReplace) {
    fakes::TempDirectory dir;
    PosixDosFiles files(dir.path().string());
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    // A link to nothing: the name is taken although opening it would fail. A create that followed
    // the link would make the file nowhere.
    std::filesystem::create_symlink("nowhere", dir / "link");
    EXPECT_EQ(files.create(here({"A.TXT"})).status.code, DosCode::file_exists);
    EXPECT_EQ(files.create(here({"link"})).status.code, DosCode::file_exists);
    EXPECT_FALSE(dir.exists("nowhere"));
    // The host's own rename would silently replace b.txt. The clash is found without case, and a
    // rename reports it as access_denied where a create says file_exists.
    EXPECT_EQ(files.rename(here({"a.txt"}), here({"B.TXT"})).code, DosCode::access_denied);
    EXPECT_EQ(files.rename(here({"a.txt"}), here({"NUL"})).code, DosCode::access_denied);
    EXPECT_EQ(files.rename(here({"a.txt"}), {'D', true, {"a.txt"}}).code, DosCode::not_same_device);
    EXPECT_EQ(files.rename(here({"gone"}), here({"c.txt"})).code, DosCode::file_not_found);
    EXPECT_EQ(dir.read("a.txt"), "a");
    EXPECT_EQ(dir.read("b.txt"), "b");
    // The old name is matched without case, while the new one is stored as typed.
    EXPECT_TRUE(files.rename(here({"A.txt"}), here({"New.Txt"})).ok());
    EXPECT_EQ(dir.read("New.Txt"), "a");
    // c.txt does not exist, as the rename to it failed above; the question can be asked about a
    // name still to be made.
    EXPECT_TRUE(files.same_file_system(here({"b.txt"}), here({"c.txt"})).value);
}

TEST(PosixDosFiles, ReplaceTakesTheNameInOneStepOrChangesNothing) {
    struct Row {
        const char* what;
        DosPath old_path;
        DosPath new_path;
        DosCode answer;
        const char* replaced;  ///< the file that held the new name; null: none
    };
    const std::vector<Row> rows = {
        {"over a file", here({"doc.tmp"}), here({"OLD.TXT"}), DosCode::none, "old.txt"},
        {"onto a free name", here({"doc.tmp"}), here({"new.txt"}), DosCode::none, nullptr},
        {"over a link, which goes, not its target", here({"doc.tmp"}), here({"link"}),
         DosCode::none, "link"},
        {"a read-only file is refused", here({"doc.tmp"}), here({"ro.txt"}), DosCode::access_denied,
         "ro.txt"},
        {"a link to a read-only file is refused", here({"doc.tmp"}), here({"ro-link"}),
         DosCode::access_denied, "ro-link"},
        {"a directory is refused", here({"doc.tmp"}), here({"sub"}), DosCode::access_denied,
         nullptr},
        {"a device is refused", here({"doc.tmp"}), here({"NUL"}), DosCode::access_denied, nullptr},
        {"another drive",
         here({"doc.tmp"}),
         {'D', true, {"old.txt"}},
         DosCode::not_same_device,
         nullptr},
        {"no old file", here({"gone"}), here({"old.txt"}), DosCode::file_not_found, "old.txt"},
        {"no directory", here({"doc.tmp"}), here({"nodir", "old.txt"}), DosCode::path_not_found,
         nullptr},
    };
    // Each row gets its own directory, because a successful replace uses up doc.tmp and may take
    // one of the names the next row needs.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fakes::TempDirectory dir;
        PosixDosFiles files(dir.path().string());
        dir.write("doc.tmp", "converted");
        dir.write("old.txt", "old");
        // The same text as old.txt, so the check for refused rows can expect "old" whether it
        // reads old.txt, ro.txt or, through its link, ro-link.
        dir.write("ro.txt", "old");
        dir.make_read_only("ro.txt");
        std::filesystem::create_directory(dir / "sub");
        std::filesystem::create_symlink("old.txt", dir / "link");
        std::filesystem::create_symlink("ro.txt", dir / "ro-link");
        EXPECT_EQ(files.replace(row.old_path, row.new_path).code, row.answer);
        // A std::string must not be built from a null pointer, so a row that replaces nothing gets
        // an empty name, which the checks below skip.
        const std::string replaced = row.replaced ? row.replaced : "";
        if (row.answer == DosCode::none) {
            EXPECT_FALSE(dir.exists("doc.tmp"));
            // The file takes the name as typed; no other spelling of it is left.
            const std::string name = row.new_path.components.back();
            // The name now belongs to the moved file itself; writing through the link would have
            // left the link in place and changed its target.
            EXPECT_FALSE(std::filesystem::is_symlink(dir / name));
            EXPECT_EQ(dir.read(name), "converted");
            // Applies where the spelling differs: OLD.TXT takes over from old.txt, which must be
            // gone. In the link row both names are equal and there is nothing more to look for.
            if (!replaced.empty() && replaced != name) {
                EXPECT_FALSE(dir.exists(replaced));
            }
        } else {
            EXPECT_EQ(dir.read("doc.tmp"), "converted");
            if (!replaced.empty()) {
                EXPECT_EQ(dir.read(replaced), "old");
            }
        }
        // The files that did not give up their name are unchanged.
        for (const std::string name : {"old.txt", "ro.txt"}) {
            // In the link row the name given up is link, so old.txt, its target, is still checked
            // here and must hold "old".
            if (row.answer != DosCode::none || name != replaced) {
                EXPECT_EQ(dir.read(name), "old") << name;
            }
        }
    }
}

TEST(PosixDosFiles, CreatedFilesAreOwnerWritableWhateverTheUmask) {
    struct Row {
        mode_t umask;
        mode_t mode;  ///< of the file made
    };
    // The mode is 0666 less the umask, plus writing for the owner. For 0277 that is 0400 and 0200,
    // giving 0600; for 0777 nothing is left but the added 0200.
    const std::vector<Row> rows = {
        {0022, 0644}, {0222, 0644}, {0200, 0666}, {0277, 0600}, {0777, 0200},
    };
    // The umask holds for the whole process and can only be read by setting it, so the old value
    // is kept for the end. A row's umask is in force just for the create; under 0777 even the
    // temporary directory would be unusable.
    const mode_t before = ::umask(0022);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.umask);
        fakes::TempDirectory dir;
        PosixDosFiles files(dir.path().string());
        ::umask(row.umask);
        const auto made = files.create(here({"new.txt"}));
        ::umask(0022);
        ASSERT_TRUE(made.ok());
        // Permissions are checked when a file is opened, so this handle writes whatever mode the
        // file was given.
        EXPECT_TRUE(files.write(made.value, "x").ok());
        EXPECT_TRUE(files.close(made.value).ok());
        struct stat info {};
        ASSERT_EQ(::stat((dir / "new.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, row.mode);
        // The program's own file is neither read-only to it nor refused a delete.
        EXPECT_FALSE(files.attributes(here({"new.txt"})).value.read_only);
        EXPECT_TRUE(files.remove(here({"new.txt"})).ok());
        EXPECT_FALSE(dir.exists("new.txt"));
    }
    ::umask(before);
}

TEST(PosixDosFiles, WriteTruncateSeekAndIdentity) {
    fakes::TempDirectory dir;
    PosixDosFiles files(dir.path().string());
    dir.write("f.txt", "old bytes");
    std::filesystem::create_symlink("f.txt", dir / "link");
    const auto handle = files.open(here({"f.txt"}), DosAccess::write);
    ASSERT_TRUE(handle.ok());
    // Identity follows links and the match without case: the open f.txt and the name LINK are one
    // file. Comparing names could not tell that.
    EXPECT_EQ(files.identity(handle.value).value, files.identity(here({"LINK"})).value);
    EXPECT_TRUE(files.truncate(handle.value).ok());
    // Without the truncate before it, three bytes over "old bytes" would leave "new bytes".
    EXPECT_EQ(files.write(handle.value, "new").value, 3u);
    // A move by 0 from the current place is how the position is asked for; it stands behind the 3
    // bytes written.
    EXPECT_EQ(files.seek(handle.value, 0, DosFiles::SeekFrom::current).value, 3);
    EXPECT_EQ(files.seek(handle.value, 0, DosFiles::SeekFrom::end).value, 3);
    EXPECT_TRUE(files.close(handle.value).ok());
    EXPECT_EQ(dir.read("f.txt"), "new");
    EXPECT_EQ(files.close(handle.value).code, DosCode::invalid_handle);
}

TEST(PosixDosFiles, FilesOpenedForReadingLendTheirBytesInOrder) {
    fakes::TempDirectory dir;
    PosixDosFiles files(dir.path().string());
    std::string text;
    // The text comes to 31890 bytes, so after the first loan and the short read it still takes
    // several loans of 4096 to reach the end.
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
    dir.write("in.txt", text);
    const auto handle = files.open(here({"in.txt"}), DosAccess::read);
    ASSERT_TRUE(handle.ok());
    // Lent, then read, then lent again: one position throughout; at the end no loan, and read
    // tells the end.
    const auto first = files.read_lent(handle.value, 10'000);
    ASSERT_TRUE(first.ok() && first.value);
    std::string seen(*first.value);
    char buffer[100];
    const auto read = files.read(handle.value, buffer);
    seen.append(buffer, read.value);
    for (;;) {
        const auto lent = files.read_lent(handle.value, 4096);
        ASSERT_TRUE(lent.ok());
        // The end is a successful answer without a loan, not an error and not an empty loan; a
        // loop that tested only ok() would not stop.
        if (!lent.value) break;
        ASSERT_FALSE(lent.value->empty());
        seen += *lent.value;
    }
    EXPECT_EQ(seen, text);
    EXPECT_EQ(files.read(handle.value, buffer).value, 0u);
    // Loans move the same position as reads do, so it ends at the size of the file.
    EXPECT_EQ(files.seek(handle.value, 0, DosFiles::SeekFrom::current).value,
              static_cast<std::int64_t>(text.size()));
    EXPECT_TRUE(files.close(handle.value).ok());

    // A loan asked for without a bound has one all the same.
    const auto unbounded = files.open(here({"in.txt"}), DosAccess::read);
    const auto whole = files.read_lent(unbounded.value, std::numeric_limits<std::size_t>::max());
    ASSERT_TRUE(whole.ok() && whole.value);
    EXPECT_EQ(*whole.value, text);
    EXPECT_TRUE(files.close(unbounded.value).ok());

    // Written files and devices do not lend.
    const auto written = files.open(here({"in.txt"}), DosAccess::read_write);
    const auto device = files.open(here({"NUL"}), DosAccess::read);
    // Even a handle that may read does not lend if it may also write. No loan is no failure: the
    // caller is to use read instead, while an unknown handle does get an error.
    EXPECT_FALSE(files.read_lent(written.value, 100).value);
    EXPECT_FALSE(files.read_lent(device.value, 100).value);
    EXPECT_EQ(files.read_lent(-5, 100).status.code, DosCode::invalid_handle);

    // A file whose length tells nothing lends what reading it gives.
    const auto status = files.open({'C', true, {"proc", "self", "status"}}, DosAccess::read);
    ASSERT_TRUE(status.ok());
    const auto lent_status = files.read_lent(status.value, 100);
    ASSERT_TRUE(lent_status.ok() && lent_status.value);
    EXPECT_TRUE(lent_status.value->starts_with("Name:")) << *lent_status.value;
}

TEST(PosixDosFiles, FileCutWhileLentKeepsTheLentBytesAndLendsOnlyWhatIsLeft) {
    fakes::TempDirectory dir;
    PosixDosFiles files(dir.path().string());
    const std::size_t size = 256 * 1024;
    std::string text;
    // Running numbers make the text differ from place to place, so bytes lent from the wrong
    // offset would show; the resize trims the last number to reach exactly 256 KiB.
    for (int i = 0; text.size() < size; ++i) text += std::to_string(i) + ",";
    text.resize(size);
    dir.write("in.txt", text);
    const auto handle = files.open(here({"in.txt"}), DosAccess::read);
    const std::size_t loan = 64 * 1024;
    const auto lent = files.read_lent(handle.value, loan);
    ASSERT_TRUE(lent.ok() && lent.value);
    // Another process cuts the file inside the bytes out on loan: they stay as they were read,
    // and no loan follows them, the file having ended before them.
    ASSERT_EQ(::truncate((dir / "in.txt").c_str(), 10'000), 0);
    // A loan mapped straight from the file would not survive this: touching pages past the new end
    // raises SIGBUS. Comparing inside EXPECT_TRUE also keeps a failure from printing 64 KiB twice.
    EXPECT_TRUE(*lent.value == std::string_view(text).substr(0, loan)) << "the lent bytes changed";
    // The position is 65536 and the file now ends at 10000, so there is nothing to lend; this
    // counts as the end, not as an error.
    const auto next = files.read_lent(handle.value, loan);
    ASSERT_TRUE(next.ok());
    EXPECT_FALSE(next.value);
    // Cut again while a loan is out, now past it: the next loan ends where the file now ends.
    ASSERT_TRUE(files.seek(handle.value, 0, DosFiles::SeekFrom::start).ok());
    // The handle stays open throughout, so the text has to be put back into the same file and not
    // into a new one of that name.
    dir.write("in.txt", text);
    const auto again = files.read_lent(handle.value, loan);
    ASSERT_TRUE(again.ok() && again.value);
    ASSERT_EQ(::truncate((dir / "in.txt").c_str(), static_cast<off_t>(loan + 100)), 0);
    // The file now has 65636 bytes and the position is 65536: of the 65536 bytes asked for only
    // the last 100 are there, whatever length was seen earlier.
    const auto last = files.read_lent(handle.value, loan);
    ASSERT_TRUE(last.ok() && last.value);
    EXPECT_EQ(*last.value, std::string_view(text).substr(loan, 100));
    EXPECT_TRUE(files.close(handle.value).ok());
}

TEST(PosixDosFiles, GatheredPiecesGoOutInOrder) {
    fakes::TempDirectory dir;
    PosixDosFiles files(dir.path().string());
    const auto handle = files.create(here({"out.txt"}));
    ASSERT_TRUE(handle.ok());
    // More pieces than the host takes in one call, empty ones among them.
    std::vector<std::string> texts;
    std::string expected;
    // Linux takes at most 1024 pieces in one gathered write, so 2500 need at least three calls.
    // Every seventh piece, from the first on, is empty.
    for (int i = 0; i < 2500; ++i) {
        texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ",");
        expected += texts.back();
    }
    // The views are taken only when texts is complete: growing the vector moves its strings, and
    // short ones carry their characters with them, which would leave earlier views dangling.
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    const auto written = files.write_gathered(handle.value, pieces);
    EXPECT_TRUE(written.ok());
    // The count covers the whole list and not just the last call to the host.
    EXPECT_EQ(written.value, expected.size());
    EXPECT_TRUE(files.close(handle.value).ok());
    EXPECT_EQ(dir.read("out.txt"), expected);
}

TEST(PosixDosFiles, SearchFindsRegularFilesInNameOrder) {
    fakes::TempDirectory dir;
    PosixDosFiles files(dir.path().string());
    for (const std::string name : {"b.txt", "A.TXT", "c.doc", "longfilename.txt", "LongName.Txt"}) {
        dir.write(name, name);
    }
    std::filesystem::create_directory(dir / "d.txt");
    std::vector<std::string> found;
    DosSearch search;
    // find_first sets up the state in search and find_next goes on from it; the loop ends at the
    // first answer that is not ok.
    for (auto entry = files.find_first(here({"*.TXT"}), search); entry.ok();
         entry = files.find_next(search)) {
        found.push_back(entry.value.dos_name);
    }
    // The order is that of the host's names, where capitals sort before small letters: A.TXT,
    // LongName.Txt, b.txt. Left out are longfilename.txt, whose name is longer than the 8
    // characters DOS allows, c.doc by its extension, and d.txt, a directory.
    EXPECT_EQ(found, (std::vector<std::string>{"A.TXT", "LONGNAME.TXT", "B.TXT"}));
    const auto one = files.find_first(here({"LONGNAME.TXT"}), search);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one.value.dos_name, "LONGNAME.TXT");
    // An entry carries both names: the DOS one in capitals to show, and the path with the host's
    // own spelling to open.
    EXPECT_EQ(one.value.path.components.back(), "LongName.Txt");
    EXPECT_EQ(files.find_first(here({"d.txt"}), search).status.code, DosCode::no_more_files);
    EXPECT_EQ(files.find_first(here({"*.xyz"}), search).status.code, DosCode::no_more_files);
    // A missing directory is told apart from a directory without a match, which is no_more_files.
    EXPECT_EQ(files.find_first(here({"nodir", "*.*"}), search).status.code,
              DosCode::path_not_found);
}

// Follows links, so a link gives its target's mode. The mask drops the file type and keeps the
// permission bits; if stat fails, the test is marked as failed and 0 comes back.
mode_t mode_of(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

TEST(PosixDosFiles, ACreatedFileGrantsNoMoreThanTheFileItIsMadeFrom) {
    struct Row {
        const char* what;
        std::optional<mode_t> model;  ///< a regular file of this mode; none: /dev/null
        mode_t mode;                  ///< of the file made, under the umask 022
    };
    // The result is the model's mode less the umask, plus reading and writing for the owner: 0444
    // stays 0444 under 022 and becomes 0644, and 0200 becomes 0600.
    const std::vector<Row> rows = {
        {"private", 0600, 0600},
        {"for the group", 0640, 0640},
        {"for everyone, less the umask", 0666, 0644},
        {"read-only, the owner's writing added", 0444, 0644},
        {"write-only, the owner's reading added", 0200, 0600},
        {"a device: the umask's default", std::nullopt, 0644},
    };
    const mode_t before = ::umask(0022);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fakes::TempDirectory dir;
        PosixDosFiles files(dir.path().string());
        dir.write("in.txt", "text");
        const auto model = row.model
                               ? files.open(here({"in.txt"}), DosAccess::read)
                               : files.open(DosPath{'C', true, {"dev", "null"}}, DosAccess::read);
        ASSERT_TRUE(model.ok());
        // Its mode is set once it is open: only root could open a write-only file for reading.
        ASSERT_EQ(::chmod((dir / "in.txt").c_str(), row.model.value_or(0644)), 0);
        // The model is passed as an open handle, and its mode is asked for now, not remembered
        // from the open: the chmod in between has to count.
        const auto made = files.create(here({"doc.tmp"}), model.value);
        ASSERT_TRUE(made.ok());
        EXPECT_TRUE(files.close(made.value).ok());
        EXPECT_TRUE(files.close(model.value).ok());
        EXPECT_EQ(mode_of(dir / "doc.tmp"), row.mode);
    }
    ::umask(before);
}

TEST(PosixDosFiles, ReplaceGrantsNoMoreThanTheFileReplaced) {
    struct Row {
        mode_t work_file;
        mode_t replaced;
        mode_t mode;  ///< of the file under the name afterwards
    };
    // The new file keeps only the permissions that both files had: 0664 and 0640 give 0640, and a
    // work file of 0600 stays 0600 although the file it replaces had 0644.
    const std::vector<Row> rows = {
        {0644, 0600, 0600}, {0600, 0644, 0600}, {0664, 0640, 0640},
        {0644, 0644, 0644}, {0666, 0604, 0604},
    };
    // Through the link, the mode has to be taken from the file behind it. Links themselves show
    // 0777 on Linux, which would let the first row end up at 0644 instead of 0600.
    for (const bool through_link : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(through_link ? "a link to the file" : "the file");
            SCOPED_TRACE(row.replaced);
            fakes::TempDirectory dir;
            PosixDosFiles files(dir.path().string());
            dir.write("doc.tmp", "converted");
            dir.write("old.txt", "old");
            ASSERT_EQ(::chmod((dir / "doc.tmp").c_str(), row.work_file), 0);
            ASSERT_EQ(::chmod((dir / "old.txt").c_str(), row.replaced), 0);
            std::filesystem::create_symlink("old.txt", dir / "link");
            const std::string name = through_link ? "link" : "old.txt";
            ASSERT_TRUE(files.replace(here({"doc.tmp"}), here({name})).ok());
            EXPECT_EQ(dir.read(name), "converted");
            EXPECT_EQ(mode_of(dir / name), row.mode);
        }
    }
}

// The replaced name ends up on another file, the one root has just made, so its owner and group
// have to be carried over from the old file or they would turn into root's.
TEST(PosixDosFiles, AsRootTheReplacedFilesOwnerAndGroupStay) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file away";
    fakes::TempDirectory dir;
    PosixDosFiles files(dir.path().string());
    dir.write("doc.tmp", "converted");
    dir.write("old.txt", "old");
    ASSERT_EQ(::chown((dir / "old.txt").c_str(), 4321, 8765), 0);
    ASSERT_TRUE(files.replace(here({"doc.tmp"}), here({"old.txt"})).ok());
    struct stat info {};
    ASSERT_EQ(::stat((dir / "old.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
    EXPECT_EQ(dir.read("old.txt"), "converted");
}

TEST(PosixDosFiles, CurrentDirectoryInDosForm) {
    fakes::TempDirectory dir;
    std::filesystem::create_directory(dir / "Mixed-Case.dir");
    PosixDosFiles files((dir / "Mixed-Case.dir").string());
    std::string expected;
    for (char c : (dir / "Mixed-Case.dir").string()) {
        // Builds the DOS form by hand: slashes turn into backslashes and a to z lose 32 to become
        // capitals, so the last part reads MIXED-CASE.DIR. The name is not cut to 8 and 3
        // characters.
        expected += c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    EXPECT_EQ(files.current_directory('C').value, expected);
    // The root is a lone backslash, and the answer has no drive letter in front.
    EXPECT_EQ(PosixDosFiles("/").current_directory('C').value, "\\");
    EXPECT_EQ(files.current_directory('D').status.code, DosCode::invalid_drive);
}

}  // namespace
}  // namespace zentu::host
