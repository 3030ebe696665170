// The log wrapper of one object: the diagnostic log's write interface, the class name and the
// instance number it writes under. Until it is attached it drops every line; logging never
// fails and never throws.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "ke_common/log/hesk_interface.h"
#include "platform/atl/best_effort.h"
#include "platform/atl/com_ptr.h"
#include "typelib/diagnostic_log.h"

namespace ke {

// The source number that every log client passes to the log.
inline constexpr LONG kLogClientSource = 32;

template <class WriterPtr>
class CDiagnosticLogWrapperT : public IHeskInterface {
public:
    CDiagnosticLogWrapperT() = default;
    CDiagnosticLogWrapperT(const CDiagnosticLogWrapperT&) = delete;
    CDiagnosticLogWrapperT& operator=(const CDiagnosticLogWrapperT&) = delete;
    virtual ~CDiagnosticLogWrapperT() = default;

    // Takes a reference on the new writer, releases the old one and stores all three.
    // className is a type name: a text that lives as long as the wrapper (each line passes it
    // on, so it is held, not copied).
    void Attach(IKeDiagnosticLogWrite* writer, const char* className, LONG instance) {
        WriterPtr keep(writer);
        std::lock_guard lock(mutex_);
        writer_.Swap(keep);  // the old writer is released after the lock
        className_ = className ? className : "";
        instance_ = instance;
    }
    // Forgets the class name and releases the writer.
    void Detach() noexcept {
        WriterPtr old;
        std::lock_guard lock(mutex_);
        writer_.Swap(old);
        className_ = "";
    }
    bool IsAttached() const noexcept {
        std::lock_guard lock(mutex_);
        return writer_ != nullptr;
    }

    void LogLine(LONG, const char*, const char*) override {}

    void Log(LONG level, const CLogEntry& entry) override {
        atl::BestEffort([&] {
            WriterPtr writer;
            const char* name = "";
            LONG instance = -1;
            {
                std::lock_guard lock(mutex_);
                writer = writer_;
                name = className_;
                instance = instance_;
            }
            if (writer)
                WriteTo(writer, level, name, instance, entry);
        });
    }
    void LogAs(LONG level, const char* className, LONG instance, const CLogEntry& entry) override {
        Write(level, className, instance, entry);
    }

    // One call of IKeDiagnosticLog3 by the entry's kind. Every failure drops the line.
    void Write(LONG level, const char* className, LONG instance, const CLogEntry& entry) noexcept {
        WriterPtr writer;
        {
            std::lock_guard lock(mutex_);
            writer = writer_;
        }
        if (writer)
            WriteTo(writer, level, className, instance, entry);
    }

    // "Instance: %ld, %s"
    static std::string FormatInstanceLine(LONG instance, std::string_view text) {
        std::string line = "Instance: " + std::to_string(instance) + ", ";
        line += text;
        return line;
    }

    LONG InstanceNumber() const noexcept {
        std::lock_guard lock(mutex_);
        return instance_;
    }
    std::string ClassName() const {
        std::lock_guard lock(mutex_);
        return std::string(className_);
    }

private:
    static void WriteTo(IKeDiagnosticLogWrite* writer, LONG level, const char* className,
                        LONG instance, const CLogEntry& entry) noexcept {
        atl::BestEffort([&] {
            CComPtr<IKeDiagnosticLog3> log;
            if (FAILED(writer->QueryInterface(&log.p)) || !log)
                return;
            const char* text = entry.CText();
            switch (entry.GetKind()) {
                case CLogEntry::kValue: {
                    const std::string line = FormatInstanceLine(instance, entry.Text());
                    log->LogValue(level, kLogClientSource, className,
                                  static_cast<LONG>(entry.Value()), line.c_str());
                    break;
                }
                case CLogEntry::kScope:
                    log->LogScope(level, kLogClientSource, className, entry.IsEnter() ? 0 : 1,
                                  text);
                    break;
                default:
                    log->LogText(level, kLogClientSource, className, text);
                    break;
            }
        });
    }

    // A second attachment (a new broker) may come while other threads write: the writer and
    // the name are read and replaced under this lock, the log itself is called outside it.
    mutable std::mutex mutex_;
    WriterPtr writer_;
    const char* className_ = "";
    LONG instance_ = -1;
};

using CDiagnosticLogWrapper = CDiagnosticLogWrapperT<CComPtr<IKeDiagnosticLogWrite>>;

}  // namespace ke
