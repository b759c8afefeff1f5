#!/usr/bin/env python3
"""The folder tree is the architecture: no include ring between modules or folders, at most
eight modules a folder, and the history on Qt Core alone."""
import collections
import os
import re
import sys

root = sys.argv[1]
folders = ['shell', 'window', 'history', 'webcontrol', 'about', 'toolkit']
module_folder = {}
sources = []
for top in folders:
    for path, _, names in os.walk(os.path.join(root, top)):
        for name in names:
            if name.endswith(('.cpp', '.h')):
                sources.append(os.path.join(path, name))
                module_folder[os.path.splitext(name)[0]] = os.path.relpath(path, root)

modules = collections.defaultdict(set)
failures = []
for source in sources:
    module = os.path.splitext(os.path.basename(source))[0]
    text = open(source, encoding='utf-8').read()
    for included in re.findall(r'#include [<"]([^">]+)[">]', text):
        target = os.path.splitext(os.path.basename(included))[0].removeprefix('ui_')
        if target in module_folder and target != module:
            modules[module].add(target)
        if module_folder[module] == 'history' and re.match(r'Q(Widget|WebEngine|Gui|Application)', target):
            failures.append(f'{source} includes {included}: the history needs Qt Core only')


def rings(graph):
    found, state = [], {}

    def visit(node, path):
        state[node] = 'open'
        path.append(node)
        for after in sorted(graph.get(node, ())):
            if state.get(after) == 'open':
                found.append(path[path.index(after):] + [after])
            elif after not in state:
                visit(after, path)
        path.pop()
        state[node] = 'done'

    for node in sorted(graph):
        if node not in state:
            visit(node, [])
    return found


folder_graph = collections.defaultdict(set)
for module, targets in modules.items():
    for target in targets:
        if module_folder[module] != module_folder[target]:
            folder_graph[module_folder[module]].add(module_folder[target])
failures += ['module include ring: ' + ' -> '.join(r) for r in rings(modules)]
failures += ['folder include ring: ' + ' -> '.join(r) for r in rings(folder_graph)]
per_folder = collections.Counter(module_folder.values())
failures += [f'{folder} holds {count} modules' for folder, count in per_folder.items() if count > 8]

for failure in failures:
    print(failure)
print('layout: %d modules in %d folders, %s' %
      (len(module_folder), len(per_folder), 'not sound' if failures else 'sound'))
sys.exit(1 if failures else 0)
