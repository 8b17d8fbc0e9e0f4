-- Saved scripts and automation templates, with their likes and usage records.

create table public.custom_scripts (
  id uuid not null primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  description text default null,
  is_public boolean not null default false,
  share_level text not null default 'fork_edit' check (share_level in ('fork_edit', 'view_only')),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  likes_count integer not null default 0,
  usage_count integer not null default 0
);
create index custom_scripts_user_created_idx on public.custom_scripts (user_id, created_at desc);
create index custom_scripts_public_created_idx on public.custom_scripts (is_public, created_at desc);

create table public.custom_script_cells (
  id uuid not null primary key default gen_random_uuid(),
  script_id uuid not null references public.custom_scripts (id) on delete cascade,
  cell_order integer not null check (cell_order >= 0),
  code_content text not null default '',
  cell_type text not null default 'python',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (script_id, cell_order)
);

create table public.custom_script_likes (
  id uuid not null primary key default gen_random_uuid(),
  script_id uuid not null references public.custom_scripts (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  unique (script_id, user_id)
);
create index custom_script_likes_user_idx on public.custom_script_likes (user_id);

-- Every use is recorded.
create table public.custom_script_usage (
  id uuid not null primary key default gen_random_uuid(),
  script_id uuid not null references public.custom_scripts (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  action_type text not null default 'add_to_scenario' check (action_type = 'add_to_scenario'),
  created_at timestamptz not null default now()
);
create index custom_script_usage_script_idx on public.custom_script_usage (script_id);
create index custom_script_usage_user_idx on public.custom_script_usage (user_id);

-- Never updated by clients.
create table public.automation_templates (
  id uuid not null primary key default gen_random_uuid(),
  name text not null,
  description text default null,
  template_version text not null default '1.0',
  created_by uuid not null references auth.users (id) on delete cascade,
  is_public boolean not null default false,
  share_level text default null check (share_level is null or share_level in ('view_only', 'fork_edit')),
  template_data jsonb not null check (jsonb_typeof(template_data) = 'object'),
  likes_count integer not null default 0,
  usage_count integer not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index automation_templates_owner_created_idx on public.automation_templates (created_by, created_at desc);
create index automation_templates_public_created_idx on public.automation_templates (is_public, created_at desc);
create index automation_templates_popular_idx
  on public.automation_templates (is_public, likes_count desc, created_at desc);

create table public.automation_template_likes (
  template_id uuid not null references public.automation_templates (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  primary key (template_id, user_id)
);
create index automation_template_likes_user_idx on public.automation_template_likes (user_id);

create table public.automation_template_usage (
  id uuid not null primary key default gen_random_uuid(),
  template_id uuid not null references public.automation_templates (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  action_type text not null check (action_type = 'use_template'),
  created_at timestamptz not null default now()
);
create index automation_template_usage_template_idx on public.automation_template_usage (template_id);
create index automation_template_usage_user_idx on public.automation_template_usage (user_id);

-- Counters are the server's: new rows start at 0, like and usage rows move them by one.
create function private.reset_counters() returns trigger
language plpgsql set search_path = '' as $$
begin
  new.likes_count := 0;
  new.usage_count := 0;
  return new;
end $$;
create trigger custom_scripts_reset_counters before insert on public.custom_scripts
  for each row execute function private.reset_counters();
create trigger automation_templates_reset_counters before insert on public.automation_templates
  for each row execute function private.reset_counters();

create function private.custom_script_likes_count() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if tg_op = 'INSERT' then
    update public.custom_scripts set likes_count = likes_count + 1 where id = new.script_id;
  else
    update public.custom_scripts set likes_count = greatest(likes_count - 1, 0) where id = old.script_id;
  end if;
  return null;
end $$;
create trigger custom_script_likes_count after insert or delete on public.custom_script_likes
  for each row execute function private.custom_script_likes_count();

create function private.custom_script_usage_count() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.custom_scripts set usage_count = usage_count + 1 where id = new.script_id;
  return null;
end $$;
create trigger custom_script_usage_count after insert on public.custom_script_usage
  for each row execute function private.custom_script_usage_count();

create function private.automation_template_likes_count() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if tg_op = 'INSERT' then
    update public.automation_templates set likes_count = likes_count + 1, updated_at = now()
      where id = new.template_id;
  else
    update public.automation_templates set likes_count = greatest(likes_count - 1, 0), updated_at = now()
      where id = old.template_id;
  end if;
  return null;
end $$;
create trigger automation_template_likes_count after insert or delete on public.automation_template_likes
  for each row execute function private.automation_template_likes_count();

create function private.automation_template_usage_count() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.automation_templates set usage_count = usage_count + 1, updated_at = now()
    where id = new.template_id;
  return null;
end $$;
create trigger automation_template_usage_count after insert on public.automation_template_usage
  for each row execute function private.automation_template_usage_count();

alter table public.custom_scripts enable row level security;
alter table public.custom_script_cells enable row level security;
alter table public.custom_script_likes enable row level security;
alter table public.custom_script_usage enable row level security;
alter table public.automation_templates enable row level security;
alter table public.automation_template_likes enable row level security;
alter table public.automation_template_usage enable row level security;

create policy custom_scripts_read on public.custom_scripts for select to authenticated
  using (user_id = auth.uid() or is_public);
create policy custom_scripts_insert on public.custom_scripts for insert to authenticated
  with check (user_id = auth.uid());
create policy custom_scripts_update on public.custom_scripts for update to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());
create policy custom_scripts_delete on public.custom_scripts for delete to authenticated
  using (user_id = auth.uid());

-- A public script's cells are readable: adding it to a scenario needs them.
create policy custom_script_cells_read on public.custom_script_cells for select to authenticated using (
  exists (select 1 from public.custom_scripts s where s.id = script_id));
create policy custom_script_cells_insert on public.custom_script_cells for insert to authenticated with check (
  exists (select 1 from public.custom_scripts s where s.id = script_id and s.user_id = auth.uid()));
create policy custom_script_cells_delete on public.custom_script_cells for delete to authenticated using (
  exists (select 1 from public.custom_scripts s where s.id = script_id and s.user_id = auth.uid()));

create policy custom_script_likes_read on public.custom_script_likes for select to authenticated
  using (user_id = auth.uid());
create policy custom_script_likes_insert on public.custom_script_likes for insert to authenticated with check (
  user_id = auth.uid() and exists (select 1 from public.custom_scripts s where s.id = script_id));
create policy custom_script_likes_delete on public.custom_script_likes for delete to authenticated
  using (user_id = auth.uid());

create policy custom_script_usage_read on public.custom_script_usage for select to authenticated
  using (user_id = auth.uid());
create policy custom_script_usage_insert on public.custom_script_usage for insert to authenticated with check (
  user_id = auth.uid() and exists (select 1 from public.custom_scripts s where s.id = script_id));

create policy automation_templates_read on public.automation_templates for select to authenticated
  using (created_by = auth.uid() or is_public);
create policy automation_templates_insert on public.automation_templates for insert to authenticated
  with check (created_by = auth.uid());
create policy automation_templates_delete on public.automation_templates for delete to authenticated
  using (created_by = auth.uid());

create policy automation_template_likes_read on public.automation_template_likes for select to authenticated
  using (user_id = auth.uid());
create policy automation_template_likes_insert on public.automation_template_likes for insert to authenticated
  with check (user_id = auth.uid()
    and exists (select 1 from public.automation_templates t where t.id = template_id));
create policy automation_template_likes_delete on public.automation_template_likes for delete to authenticated
  using (user_id = auth.uid());

create policy automation_template_usage_read on public.automation_template_usage for select to authenticated
  using (user_id = auth.uid());
create policy automation_template_usage_insert on public.automation_template_usage for insert to authenticated
  with check (user_id = auth.uid()
    and exists (select 1 from public.automation_templates t where t.id = template_id));

-- Replaces all cells of the caller's script in one transaction; returns the new cells in order.
create function public.replace_script_cells(p_script_id uuid, p_codes text[])
returns setof public.custom_script_cells
language plpgsql security invoker set search_path = '' as $$
begin
  if not exists (select 1 from public.custom_scripts s where s.id = p_script_id and s.user_id = auth.uid()) then
    raise exception 'Script not found or not owned' using errcode = 'PT403';
  end if;
  delete from public.custom_script_cells c where c.script_id = p_script_id;
  insert into public.custom_script_cells (script_id, cell_order, code_content, cell_type, created_at, updated_at)
    select p_script_id, (t.ord - 1)::integer, coalesce(t.code, ''), 'python', now(), now()
    from unnest(coalesce(p_codes, '{}'::text[])) with ordinality as t(code, ord);
  return query
    select * from public.custom_script_cells c where c.script_id = p_script_id order by c.cell_order;
end $$;

revoke all on table public.custom_scripts, public.custom_script_cells, public.custom_script_likes,
  public.custom_script_usage, public.automation_templates, public.automation_template_likes,
  public.automation_template_usage from public, anon, authenticated;
grant select, insert, delete on table public.custom_scripts to authenticated;
grant update (name, description, is_public, share_level, updated_at) on table public.custom_scripts to authenticated;
grant select, insert, delete on table public.custom_script_cells, public.custom_script_likes,
  public.automation_templates, public.automation_template_likes to authenticated;
grant select, insert on table public.custom_script_usage, public.automation_template_usage to authenticated;
grant all on table public.custom_scripts, public.custom_script_cells, public.custom_script_likes,
  public.custom_script_usage, public.automation_templates, public.automation_template_likes,
  public.automation_template_usage to service_role;

revoke all on function private.reset_counters(), private.custom_script_likes_count(),
  private.custom_script_usage_count(), private.automation_template_likes_count(),
  private.automation_template_usage_count(), public.replace_script_cells(uuid, text[])
  from public, anon, authenticated;
grant execute on function public.replace_script_cells(uuid, text[]) to authenticated, service_role;
