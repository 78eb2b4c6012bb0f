#!/usr/bin/env bash
# The plug-in ships without JUCE's plug-in hosting and without modal loops; the headless host has
# both. Usage: check-plugin-symbols.sh HOST_BINARY PLUGIN_BINARY...
set -u
host="$1"; shift
hosting='juce::(VST3PluginFormat|LV2PluginFormat)::|juce::MessageManager::runDispatchLoopUntil'
modal='juce::MessageManager::runDispatchLoopUntil|juce::Component::runModalLoop|juce::ModalComponentManager::runEventLoopForCurrentComponent'
status=0
for plugin in "$@"; do
    found=$(nm -C --defined-only "$plugin" | grep -E "$hosting|$modal" | head -3)
    if [ -n "$found" ]; then
        echo "hosting or modal-loop code in $plugin:"; echo "$found"; status=1
    fi
done
for needed in 'juce::VST3PluginFormat::' 'juce::LV2PluginFormat::' 'juce::MessageManager::runDispatchLoopUntil'; do
    if ! nm -C --defined-only "$host" | grep -qF "$needed"; then
        echo "$needed missing from $host"; status=1
    fi
done
exit $status
